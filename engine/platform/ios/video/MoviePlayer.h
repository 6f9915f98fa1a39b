#pragma once

#include "platform/ios/overlay/VideoOverlayView.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

typedef struct _GstMessage GstMessage;

namespace qf {
namespace video {

class MoviePipeline;

enum class MoviePlaybackState : int { Stopped = 0, Playing = 1, Paused = 2 };
// Bits of MoviePlayer::loadState.
enum MovieLoadState : int { kLoadStateUnknown = 0, kLoadStatePlayable = 1, kLoadStatePlaythroughOK = 2, kLoadStateStalled = 4 };
enum class MovieScalingMode : int { None = 0, AspectFit = 1, AspectFill = 2, Fill = 3 };
enum class MovieSourceType : int { Unknown = 0, File = 1, Streaming = 2 };

// The platform's movie player, over a GStreamer pipeline (MoviePipeline): the picture goes to its
// overlay view, the sound to the system's audio sink. Setting the content starts loading (opening
// the source and decoding run on other threads: nothing here waits on the file or the network);
// playback starts only with play. What happens reaches the main thread when update reads the
// pipeline's bus, which every live player does once per frame through the director's scheduler; it
// is then posted through MovieNotificationCenter: the duration once known, load-state changes,
// playback-state changes (in the update after the change; a change to playing only once the
// pipeline plays) and the end of the movie (also after an error, which is logged, or a source that
// does not load within the load limit). Owned by whoever made it; main thread only (update may run
// handlers that destroy the player).
class MoviePlayer : private overlay::VideoPictureSource {
public:
    MoviePlayer();
    ~MoviePlayer() override;
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // A URI ("file:///...", "http://..."); empty leaves the player without content (every later
    // play finishes at once).
    void setContentURL(const std::string& uri);
    const std::string& getContentURL() const { return _uri; }
    // The file: URI of an absolute path; empty for an empty or relative path.
    static std::string fileURL(const std::string& path);
    // How long a file or a URL may take to load before it counts as failed (10 s; tests shorten
    // it), for contents set afterwards; the limit before.
    static std::chrono::milliseconds setLoadLimit(std::chrono::milliseconds limit);
    void setMovieSourceType(MovieSourceType type) { _sourceType = type; }
    MovieSourceType getMovieSourceType() const { return _sourceType; }

    void play();
    void pause();
    // Ends playback: back to the start, state stopped, nothing posted but the state change.
    void stop();
    // Seconds from the start; the target of a seek until the seek is done.
    double currentPlaybackTime() const;
    // Before the content has loaded, the seek waits for it, and so does playing.
    void setCurrentPlaybackTime(double seconds);
    // Seconds; 0 while unknown.
    double duration() const;
    MoviePlaybackState playbackState() const { return _playbackState; }
    // Whether the movie played to its end (and play would start it again from the start).
    bool hasEnded() const { return _ended; }
    // MovieLoadState bits.
    int loadState() const { return _loadState; }
    // Whether the content could not be loaded or played (reported, and logged, by an update).
    bool hasFailed() const { return _failed; }

    void setFullscreen(bool fullScreen, bool animated);
    bool isFullscreen() const { return _view.isFullScreen(); }
    void setScalingMode(MovieScalingMode mode);
    MovieScalingMode scalingMode() const { return _scalingMode; }
    // The view showing the movie (owned by the player); placing it in the overlay registry is the
    // caller's business.
    overlay::VideoOverlayView* view() { return &_view; }

    // Reads the bus and posts what came; false when the player was destroyed by a handler.
    bool update();
    // Every live player's update (what the per-frame timer runs).
    static void updateAll();

    // Pictures the decoder delivered and pictures drawn, since the content was set.
    uint64_t framesDecoded() const;
    uint64_t framesShown() const { return _framesShown; }

private:
    bool takeNewPicture(const Upload& upload) override;
    void ensurePolling();
    void destroyPipeline();
    void applyPipelineState();
    void startSeek(double seconds);
    void setLoadState(int state);
    // Each returns false when a handler destroyed the player.
    bool handleMessage(GstMessage* message);
    // Tells the changes that wait for it: duration, load state, a failed end, playback state.
    bool postChanges();
    bool fail(const std::string& reason);
    bool finishFailedPlayback();
    // At the movie's end: a line when it came well before the length the container gave.
    void reportEarlyEnd();
    bool post(int notification);

    std::shared_ptr<MoviePipeline> _pipeline;
    overlay::VideoOverlayView _view;
    std::string _uri;
    // Set when loading failed before the pipeline ran; reported by the next update.
    std::string _failureReason;
    MovieSourceType _sourceType = MovieSourceType::Unknown;
    MovieScalingMode _scalingMode = MovieScalingMode::AspectFit;
    MoviePlaybackState _playbackState = MoviePlaybackState::Stopped;
    // When a source still loading has failed.
    std::chrono::steady_clock::time_point _loadDeadline = std::chrono::steady_clock::time_point::max();
    int _loadState = kLoadStateUnknown;
    uint64_t _serial = 0;
    // The state last asked of the pipeline, and whether it last said that it plays.
    int _appliedState = 0;
    bool _pipelinePlaying = false;
    bool _prerolled = false;
    bool _durationPosted = false;
    bool _ended = false;
    bool _failed = false;
    bool _buffering = false;
    bool _statePostPending = false;
    bool _loadStatePostPending = false;
    bool _seeking = false;
    bool _seekPending = false;
    // The sequence number of the end last told (GStreamer's invalid one, 0, before any).
    uint32_t _endSeqnum = 0;
    double _seekTarget = 0.0;
    mutable double _lastPosition = 0.0;
    mutable double _duration = 0.0;
    uint64_t _framesShown = 0;
};

} // namespace video
} // namespace qf
