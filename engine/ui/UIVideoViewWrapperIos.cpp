/*
 * Runs one movie at a time for a video node and turns the player's notifications and taps into
 * onPlayEvent calls. setURL ends the old movie, builds a new player, puts its view in the overlay
 * registry and subscribes to that player alone; cleanup undoes this in reverse. Between unload and
 * reload there is no player, so play, pause, stop and seekTo edit the kept place instead. reload
 * goes through setURL and then puts that place back, so what setURL resets and what it leaves
 * alone matters to both paths.
 */
#include "ui/UIVideoViewWrapperIos.h"

#include "core/base/Director.h"
#include "platform/ios/GLView.h"
#include "platform/ios/QFEAGLView.h"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "platform/ios/video/MovieNotifications.h"
#include "platform/ios/video/MoviePlayer.h"
#include "ui/VideoPlayer.h"

#include <utility>

namespace qf {
namespace experimental {
namespace ui {

namespace {

using video::MovieNotification;
using video::MovieNotificationCenter;
using video::MoviePlaybackState;
using video::MoviePlayer;
using Event = VideoPlayer::EventType;

QFEAGLView* eaglView()
{
    // Null before there is a GL view; applyFrame then falls back to scale 1 and origin 0.
    GLView* glView = Director::getInstance()->getOpenGLView();
    return glView ? static_cast<QFEAGLView*>(glView->getEAGLView()) : nullptr;
}

} // namespace

UIVideoViewWrapperIos::UIVideoViewWrapperIos(VideoPlayer* videoPlayer) : _videoPlayer(videoPlayer) {}

UIVideoViewWrapperIos::~UIVideoViewWrapperIos()
{
    cleanup();
    _videoPlayer = nullptr;
}

void UIVideoViewWrapperIos::setURL(int kind, const std::string& text)
{
    // Must run while the old player still exists, since it stops that player and takes its view
    // out of the registry.
    cleanup();
    _sourceKind = kind;
    // reload passes _sourceText itself, so text may be this very member: clearing it any earlier
    // in this method would lose the source.
    _sourceText = text;
    // A source set while the node is away replaces the unloaded one, and the next reload then
    // finds nothing to do. The other _unloaded fields stay untouched because reload reads them
    // after this call.
    _unloaded = false;
    _quietMetadata = _quietReady = false;
    _moviePlayer = std::make_unique<MoviePlayer>();
    if (kind == 1) {
        _moviePlayer->setMovieSourceType(video::MovieSourceType::Streaming);
        _moviePlayer->setContentURL(text);
    } else {
        // An unresolved file leaves an empty path, which makes a player without content.
        _moviePlayer->setMovieSourceType(video::MovieSourceType::File);
        _moviePlayer->setContentURL(MoviePlayer::fileURL(text));
    }
    _moviePlayer->setScalingMode(_keepRatioEnabled ? video::MovieScalingMode::AspectFit : video::MovieScalingMode::Fill);
    // Shown only in frames that draw the node: not under a hidden ancestor.
    _moviePlayer->view()->setFollowsNode(true);
    overlay::OverlayRegistry::getInstance().add(_moviePlayer->view());

    MovieNotificationCenter& center = MovieNotificationCenter::getInstance();
    // The player's address selects whose notifications are heard, and the callbacks capture this,
    // so cleanup has to unsubscribe before either object goes.
    const MoviePlayer* player = _moviePlayer.get();
    center.addObserver(this, MovieNotification::PlaybackDidFinish, player, [this](MoviePlayer*) { videoFinished(); });
    center.addObserver(this, MovieNotification::PlaybackStateDidChange, player, [this](MoviePlayer*) { playStateChange(); });
    // Only this player's duration and load state: another player's say nothing about this one, and
    // hearing them would tell the game "ready to play" again at every load of any player.
    center.addObserver(this, MovieNotification::DurationAvailable, player, [this](MoviePlayer*) { metadataUpdate(); });
    center.addObserver(this, MovieNotification::LoadStateDidChange, player,
                       [this](MoviePlayer*) { loadStateUpdate(); });
    _moviePlayer->view()->setClickHandler([this] { handleSingleTap(); });
}

void UIVideoViewWrapperIos::setFrame(int left, int top, int width, int height)
{
    // Stored even without a player, so that reload or play can place a view made later.
    _left = left;
    _top = top;
    _width = width;
    _height = height;
    applyFrame();
}

void UIVideoViewWrapperIos::markDrawn()
{
    if (_moviePlayer) {
        _moviePlayer->view()->markDrawn();
    }
}

void UIVideoViewWrapperIos::applyFrame()
{
    if (!_moviePlayer) {
        return;
    }
    // Points of the GL view to pixels of the window, where the view may sit lifted.
    float scale = 1.0f;
    Vec2 origin;
    if (QFEAGLView* view = eaglView()) {
        scale = view->getContentScaleFactor();
        origin = view->getFrame().origin;
    }
    // The origin is added in points, before scaling: left 10 with origin 5 and scale 2 gives pixel
    // 30, and width 100 gives 200.
    _moviePlayer->view()->setPlacedFrame(Rect((static_cast<float>(_left) + origin.x) * scale,
                                              (static_cast<float>(_top) + origin.y) * scale,
                                              static_cast<float>(_width) * scale, static_cast<float>(_height) * scale));
}

void UIVideoViewWrapperIos::play()
{
    if (!_moviePlayer) {
        // What the game asks while the movie is let go is where reload takes it up.
        _unloadedPlaying = true;
        return;
    }
    // setURL does not place the new view, and the node sends a frame only after it moved, so a new
    // movie on a still node gets its place here.
    applyFrame();
    _moviePlayer->play();
}

void UIVideoViewWrapperIos::pause()
{
    if (!_moviePlayer) {
        _unloadedPlaying = false;
        return;
    }
    // Only a movie that is playing reports PAUSED, so pausing an idle one stays silent.
    if (_moviePlayer->playbackState() == MoviePlaybackState::Playing && _videoPlayer) {
        _videoPlayer->onPlayEvent(static_cast<int>(Event::PAUSED));
    }
    _moviePlayer->pause();
}

void UIVideoViewWrapperIos::resume()
{
    // Unlike play, this starts nothing that is not paused, and while the movie is unloaded it
    // leaves the kept place alone.
    if (_moviePlayer && _moviePlayer->playbackState() == MoviePlaybackState::Paused) {
        _moviePlayer->play();
    }
}

void UIVideoViewWrapperIos::stop()
{
    if (!_moviePlayer) {
        _unloadedPlaying = false;
        _unloadedSeconds = 0.0;
        return;
    }
    // A pause and a rewind keep the player and its subscriptions, so play can start it again; the
    // player's own stop is left to cleanup.
    _moviePlayer->pause();
    _moviePlayer->setCurrentPlaybackTime(0.0);
    if (_videoPlayer) {
        _videoPlayer->onPlayEvent(static_cast<int>(Event::STOPPED));
    }
}

void UIVideoViewWrapperIos::seekTo(float seconds)
{
    if (_moviePlayer) {
        _moviePlayer->setCurrentPlaybackTime(seconds);
    } else {
        // Taken up by reload, which seeks only for values above 0.
        _unloadedSeconds = seconds;
    }
}

float UIVideoViewWrapperIos::currentTime() const
{
    return _moviePlayer ? static_cast<float>(_moviePlayer->currentPlaybackTime()) : -1.0f;
}

float UIVideoViewWrapperIos::duration() const
{
    return _moviePlayer ? static_cast<float>(_moviePlayer->duration()) : -1.0f;
}

bool UIVideoViewWrapperIos::isPlaying() const
{
    return _moviePlayer && _moviePlayer->playbackState() == MoviePlaybackState::Playing;
}

void UIVideoViewWrapperIos::setKeepRatioEnabled(bool enabled)
{
    // Remembered here because each setURL makes a new player, which needs the scaling mode again.
    _keepRatioEnabled = enabled;
    if (_moviePlayer) {
        _moviePlayer->setScalingMode(enabled ? video::MovieScalingMode::AspectFit : video::MovieScalingMode::Fill);
    }
}

void UIVideoViewWrapperIos::setFullScreenEnabled(bool enabled)
{
    if (_moviePlayer) {
        _moviePlayer->setFullscreen(enabled, false);
    }
}

bool UIVideoViewWrapperIos::isFullScreenEnabled() const
{
    return _moviePlayer && _moviePlayer->isFullscreen();
}

void UIVideoViewWrapperIos::setVisible(bool visible)
{
    if (!_moviePlayer) {
        return;
    }
    _moviePlayer->view()->setVisible(visible);
    // Hiding pauses, and so may report PAUSED; showing does not start the movie again.
    if (!visible) {
        pause();
    }
}

void UIVideoViewWrapperIos::removeRegisteredObservers()
{
    MovieNotificationCenter::getInstance().removeObserver(this);
}

void UIVideoViewWrapperIos::cleanup()
{
    // Unsubscribing comes first so that stopping the player below sends the node no event. Without
    // a player this method can be called again harmlessly.
    removeRegisteredObservers();
    if (!_moviePlayer) {
        return;
    }
    _moviePlayer->stop();
    // The view is reached through the player, so it has to leave the registry before the player is
    // destroyed.
    overlay::OverlayRegistry::getInstance().remove(_moviePlayer->view());
    _moviePlayer.reset();
}

void UIVideoViewWrapperIos::unload(bool playing)
{
    // A second unload without a reload between them finds no player and keeps the place saved by
    // the first.
    if (_moviePlayer) {
        _unloaded = true;
        // Full-screen state, time and end state are read from the player, so all of this comes
        // before cleanup destroys it.
        _unloadedFullScreen = _moviePlayer->isFullscreen();
        _unloadedPlaying = playing;
        // A movie that ended would start again from the start when played: it waits there.
        _unloadedSeconds = _moviePlayer->hasEnded() ? 0.0 : _moviePlayer->currentPlaybackTime();
    }
    cleanup();
}

void UIVideoViewWrapperIos::reload(bool visible, bool resuming)
{
    if (!_unloaded) {
        return;
    }
    setURL(_sourceKind, _sourceText);
    // Set on the view directly, because this class's setVisible would also pause the movie when
    // hiding.
    _moviePlayer->view()->setVisible(visible);
    applyFrame();
    if (_unloadedFullScreen) {
        setFullScreenEnabled(true);
    }
    // A fresh start ends here with both quiet flags false, so the node hears that the movie
    // loaded.
    if (!resuming) {
        return;
    }
    // Has to follow setURL, which clears both flags.
    _quietMetadata = _quietReady = true;
    // A movie let go at 12.5 seconds seeks there; one kept at 0 is already at its start.
    if (_unloadedSeconds > 0.0) {
        _moviePlayer->setCurrentPlaybackTime(_unloadedSeconds);
    }
    if (_unloadedPlaying && visible) {
        play();
    }
}

void UIVideoViewWrapperIos::videoFinished()
{
    if (_videoPlayer && _moviePlayer && _moviePlayer->playbackState() != MoviePlaybackState::Stopped) {
        _videoPlayer->onPlayEvent(static_cast<int>(Event::COMPLETED));
    }
}

void UIVideoViewWrapperIos::playStateChange()
{
    // Only the change to Playing is passed on; PAUSED and STOPPED are reported by pause and stop
    // themselves.
    if (_videoPlayer && _moviePlayer && _moviePlayer->playbackState() == MoviePlaybackState::Playing) {
        _videoPlayer->onPlayEvent(static_cast<int>(Event::PLAYING));
    }
}

void UIVideoViewWrapperIos::metadataUpdate()
{
    // The exchange uses the flag up: after a resuming reload the first notification is swallowed
    // and a later one is reported.
    if (std::exchange(_quietMetadata, false)) {
        return;
    }
    if (_videoPlayer) {
        _videoPlayer->onPlayEvent(static_cast<int>(Event::META_LOADED));
    }
}

void UIVideoViewWrapperIos::loadStateUpdate()
{
    if (!_videoPlayer || !_moviePlayer) {
        return;
    }
    const int state = _moviePlayer->loadState();
    const bool ready = state == video::kLoadStatePlayable || state == video::kLoadStatePlaythroughOK;
    // The order of the test matters: a load state that is not ready must not use up the quiet
    // flag, or the resumed movie would announce itself once it became ready.
    if (ready && !std::exchange(_quietReady, false)) {
        _videoPlayer->onPlayEvent(static_cast<int>(Event::READY_TO_PLAY));
    }
}

void UIVideoViewWrapperIos::handleSingleTap()
{
    if (_videoPlayer) {
        _videoPlayer->onPlayEvent(static_cast<int>(Event::CLICKED));
    }
}

} // namespace ui
} // namespace experimental
} // namespace qf
