#pragma once

#include "ui/ScreenVisits.h"
#include "ui/Widget.h"

#include <functional>
#include <memory>
#include <string>

namespace qf {

class Renderer;

namespace experimental {
namespace ui {

class UIVideoViewWrapperIos;

// A widget that plays a movie (from a file or a URL) in the platform's movie view, laid over the GL
// view (after the scene, never into a render texture) at the upright box of the node's corners as
// the node's own transforms place it, or over the whole view; shown only in frames that draw the
// node on the screen (the movie plays on unseen; a visit into a render texture neither shows nor
// moves it). It shows no controls: the game plays, pauses,
// seeks and stops it, and hears what happens through one event callback (EventType values).
// pause and resume act on the movie and on the node alike. Leaving the scene pauses the movie, hides
// it and lets its pipeline go. Entering again loads the same source anew: where the movie was,
// playing if it played, when the whole scene was set aside (pushed away, then popped back to; play,
// pause, stop and seekTo while it is away change where and how it comes back); from the start, to
// play when asked, after a removal (the player or a parent removed, its scene replaced or popped:
// whatever exit a cleanup follows, or that leaves the scene running). Made by create
// (autoreleased). Main thread only; events reach the callback synchronously inside the engine's
// frame, with the player kept alive for the call.
class VideoPlayer : public qf::ui::Widget {
public:
    enum class EventType : int { PLAYING = 0, PAUSED = 1, STOPPED = 2, COMPLETED = 3, META_LOADED = 4, CLICKED = 5, READY_TO_PLAY = 6 };
    using ccVideoPlayerCallback = std::function<void(Ref*, EventType)>;

    // Autoreleased and initialised; null when init fails.
    static VideoPlayer* create();

    VideoPlayer();
    ~VideoPlayer() override;

    std::string getDescription() const override { return "VideoPlayer"; }
    void setVisible(bool visible) override;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void resume() override;
    void pause() override;

    // The full path the file utilities give for name; empty (and logged) when they find none.
    virtual void setFileName(const std::string& name);
    virtual const std::string& getFileName() const { return _videoURL; }
    // Empty (logged): no source, as for a file that is not found.
    virtual void setURL(const std::string& url);
    virtual const std::string& getURL() const { return _videoURL; }
    virtual void play();
    virtual void stop();
    virtual void seekTo(float seconds);
    virtual bool isPlaying() const;
    virtual void setKeepAspectRatioEnabled(bool enabled);
    virtual bool isKeepAspectRatioEnabled() const { return _keepAspectRatioEnabled; }
    virtual void setFullScreenEnabled(bool enabled);
    virtual bool isFullScreenEnabled() const;
    // Replaces the callback; an empty one removes it.
    virtual void addEventListener(const ccVideoPlayerCallback& callback);
    virtual void onPlayEvent(int event);

    // Seconds; -1 while no movie is loaded.
    float currentTime() const;
    float duration() const;

    // The platform side, for inspection.
    UIVideoViewWrapperIos* getWrapper() const { return _videoView.get(); }

protected:
    qf::ui::Widget* makeCloneInstance() override;
    void copySubclassProperties(qf::ui::Widget* model) override;

private:
    enum class Source : int { FILENAME = 0, URL = 1 };

    bool _keepAspectRatioEnabled = false;
    std::string _videoURL;
    Source _videoSource = Source::FILENAME;
    ccVideoPlayerCallback _eventCallback;
    std::unique_ptr<UIVideoViewWrapperIos> _videoView;
    qf::ui::ScreenVisits _screenVisits;
    // Set when the node left with its whole scene and no cleanup came since: the next entry takes
    // the movie up where it was.
    bool _resumeOnEnter = false;
};

} // namespace ui
} // namespace experimental
} // namespace qf
