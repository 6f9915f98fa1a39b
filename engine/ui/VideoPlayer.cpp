#include "ui/VideoPlayer.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "core/files/FileUtils.h"
#include "platform/ios/GLView.h"
#include "platform/ios/QFEAGLView.h"
#include "scene/Scene.h"
#include "ui/Helper.h"
#include "ui/UIVideoViewWrapperIos.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace qf {
namespace experimental {
namespace ui {

VideoPlayer* VideoPlayer::create()
{
    return createAutoreleased<VideoPlayer>();
}

VideoPlayer::VideoPlayer() : _videoView(new (std::nothrow) UIVideoViewWrapperIos(this)) {}

VideoPlayer::~VideoPlayer()
{
    // The wrapper ends the movie and takes its view off the screen while the node still exists.
    _videoView.reset();
}

void VideoPlayer::setFileName(const std::string& name)
{
    _videoURL = FileUtils::getInstance()->fullPathForFilename(name);
    _videoSource = Source::FILENAME;
    if (_videoURL.empty()) {
        // The source stays empty and play does nothing: say why once, here.
        log("Video: the file \"%s\" was not found", name.c_str());
    }
    if (_videoView) {
        _videoView->setURL(static_cast<int>(_videoSource), _videoURL);
    }
}

void VideoPlayer::setURL(const std::string& url)
{
    _videoURL = url;
    _videoSource = Source::URL;
    if (_videoURL.empty()) {
        // As for a file that is not found: the source stays empty and play does nothing.
        log("Video: the URL is empty: there is nothing to play");
    }
    if (_videoView) {
        _videoView->setURL(static_cast<int>(_videoSource), _videoURL);
    }
}

void VideoPlayer::play()
{
    if (!_videoURL.empty() && isVisible() && _videoView) {
        _videoView->play();
    }
}

void VideoPlayer::stop()
{
    if (!_videoURL.empty() && _videoView) {
        _videoView->stop();
    }
}

void VideoPlayer::seekTo(float seconds)
{
    if (!_videoURL.empty() && _videoView) {
        _videoView->seekTo(seconds);
    }
}

void VideoPlayer::pause()
{
    if (!_videoURL.empty() && _videoView) {
        _videoView->pause();
    }
    // The node's own scheduled work, actions and listeners pause with the movie.
    Widget::pause();
}

void VideoPlayer::resume()
{
    if (!_videoURL.empty() && _videoView) {
        _videoView->resume();
    }
    Widget::resume();
}

bool VideoPlayer::isPlaying() const
{
    return _videoView && _videoView->isPlaying();
}

float VideoPlayer::currentTime() const
{
    return _videoView ? _videoView->currentTime() : -1.0f;
}

float VideoPlayer::duration() const
{
    return _videoView ? _videoView->duration() : -1.0f;
}

void VideoPlayer::setKeepAspectRatioEnabled(bool enabled)
{
    if (enabled != _keepAspectRatioEnabled) {
        _keepAspectRatioEnabled = enabled;
        if (_videoView) {
            _videoView->setKeepRatioEnabled(enabled);
        }
    }
}

void VideoPlayer::setFullScreenEnabled(bool enabled)
{
    if (_videoView) {
        _videoView->setFullScreenEnabled(enabled);
    }
}

bool VideoPlayer::isFullScreenEnabled() const
{
    return _videoView && _videoView->isFullScreenEnabled();
}

void VideoPlayer::addEventListener(const ccVideoPlayerCallback& callback)
{
    _eventCallback = callback;
}

void VideoPlayer::onPlayEvent(int event)
{
    if (!_eventCallback) {
        return;
    }
    // The listener may drop the last other reference: the node (and its wrapper, which may be
    // reporting) stays until the frame ends.
    retain();
    autorelease();
    // A copy: the listener may replace itself.
    const ccVideoPlayerCallback callback = _eventCallback;
    callback(this, static_cast<EventType>(event));
}

void VideoPlayer::setVisible(bool visible)
{
    Widget::setVisible(visible);
    if (!_videoView) {
        return;
    }
    if (!visible) {
        _videoView->setVisible(false);
    } else if (isRunning()) {
        _videoView->setVisible(true);
    }
}

void VideoPlayer::onEnter()
{
    Widget::onEnter();
    if (!_videoView) {
        return;
    }
    // The movie that leaving let go loads anew: where it was when its scene was only set aside.
    _videoView->reload(isVisible(), std::exchange(_resumeOnEnter, false));
    if (isVisible()) {
        _videoView->setVisible(true);
    }
}

void VideoPlayer::onExit()
{
    // Read before the node's pause stops the movie.
    const bool playing = isPlaying();
    Widget::onExit();
    if (_videoView) {
        _videoView->setVisible(false);
        // The pipeline goes now, not with the node: a script object may keep a removed node until
        // the collector runs, and every pipeline holds threads, descriptors and decoders.
        _videoView->unload(playing);
    }
    // The scene has stopped running before its children leave only when it leaves as a whole; the
    // director then cleans it up unless it was pushed away, to come back.
    Scene* scene = getScene();
    _resumeOnEnter = scene && !scene->isRunning();
}

void VideoPlayer::cleanup()
{
    Widget::cleanup();
    _resumeOnEnter = false;
}

void VideoPlayer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Widget::draw(renderer, transform, flags);
    const qf::ui::ScreenVisit visit = _screenVisits.classify(flags);
    if (!_videoView || visit == qf::ui::ScreenVisit::NONE) {
        return;
    }
    _videoView->markDrawn();
    if (visit != qf::ui::ScreenVisit::PLACES) {
        return;
    }
    GLView* glView = Director::getInstance()->getOpenGLView();
    if (!glView) {
        return;
    }
    auto* eagl = static_cast<QFEAGLView*>(glView->getEAGLView());
    const float contentScale = eagl ? eagl->getContentScaleFactor() : 1.0f;
    const Rect box = qf::ui::Helper::convertUprightBoxToScreen(this);
    // In the view's points, truncated as points are; a box beyond what an int holds (or not a
    // number) must not reach the conversion.
    const auto points = [contentScale](float frameUnits) {
        const float value = frameUnits / contentScale;
        return std::isfinite(value) ? static_cast<int>(std::clamp(value, -1.0e9f, 1.0e9f)) : 0;
    };
    _videoView->setFrame(points(box.origin.x), points(box.origin.y), points(box.size.width), points(box.size.height));
}

qf::ui::Widget* VideoPlayer::makeCloneInstance()
{
    return VideoPlayer::create();
}

void VideoPlayer::copySubclassProperties(qf::ui::Widget* model)
{
    auto* player = dynamic_cast<VideoPlayer*>(model);
    if (!player) {
        return;
    }
    _videoURL = player->_videoURL;
    _videoSource = player->_videoSource;
    _keepAspectRatioEnabled = player->_keepAspectRatioEnabled;
    _eventCallback = player->_eventCallback;
}

} // namespace ui
} // namespace experimental
} // namespace qf
