#pragma once

#include <memory>
#include <string>

namespace qf {

namespace video {
class MoviePlayer;
}

namespace experimental {
namespace ui {

class VideoPlayer;

// The platform side of a video player: owns the movie player (made again for every source, and when
// a source that unload let go is reloaded), places its view in the overlay layer, listens to its
// notifications and taps and reports them to the node as events. Owned by its node, which outlives
// it. Main thread only.
class UIVideoViewWrapperIos {
public:
    explicit UIVideoViewWrapperIos(VideoPlayer* videoPlayer);
    ~UIVideoViewWrapperIos();
    UIVideoViewWrapperIos(const UIVideoViewWrapperIos&) = delete;
    UIVideoViewWrapperIos& operator=(const UIVideoViewWrapperIos&) = delete;

    // kind 0: text is a file path; 1: a URL. Ends the previous movie without events.
    void setURL(int kind, const std::string& text);
    // In points of the GL view.
    void setFrame(int left, int top, int width, int height);
    // The node was drawn in this frame: the picture shows (see OverlayView::markDrawn).
    void markDrawn();
    void play();
    void pause();
    void resume();
    void stop();
    void seekTo(float seconds);
    float currentTime() const;
    float duration() const;
    bool isPlaying() const;
    void setKeepRatioEnabled(bool enabled);
    bool isKeepRatioEnabled() const { return _keepRatioEnabled; }
    void setFullScreenEnabled(bool enabled);
    bool isFullScreenEnabled() const;
    void setVisible(bool visible);
    void removeRegisteredObservers();
    void cleanup();
    // cleanup for a node leaving the scene: the movie player and its pipeline (threads, descriptors,
    // decoders, pictures) go at once, while the source, the full-screen choice and the movie's place
    // (its time, and whether it played: playing, as it was before the node's pause) are kept for
    // reload; play, pause, stop and seekTo change that place until then.
    void unload(bool playing);
    // Loads anew the source that unload let go (nothing when none was), its view shown or hidden as
    // given, at the stored frame. From the start, to play when asked; or, resuming, at the place that
    // unload kept, playing again when it played and the view is shown, and without telling the node
    // again that the movie loaded (metadata loaded, ready to play). Reports nothing itself.
    void reload(bool visible, bool resuming);

    // Null while no source was set.
    video::MoviePlayer* moviePlayer() const { return _moviePlayer.get(); }
    int left() const { return _left; }
    int top() const { return _top; }
    int width() const { return _width; }
    int height() const { return _height; }

private:
    void applyFrame();
    void videoFinished();
    void playStateChange();
    void metadataUpdate();
    void loadStateUpdate();
    void handleSingleTap();

    int _left = 0;
    int _top = 0;
    int _width = 0;
    int _height = 0;
    bool _keepRatioEnabled = false;
    // The source last given to setURL, and what unload let go.
    int _sourceKind = 0;
    std::string _sourceText;
    bool _unloaded = false;
    bool _unloadedFullScreen = false;
    bool _unloadedPlaying = false;
    double _unloadedSeconds = 0.0;
    // A movie resumed by reload loads without telling the node once more.
    bool _quietMetadata = false;
    bool _quietReady = false;
    VideoPlayer* _videoPlayer = nullptr;
    std::unique_ptr<video::MoviePlayer> _moviePlayer;
};

} // namespace ui
} // namespace experimental
} // namespace qf
