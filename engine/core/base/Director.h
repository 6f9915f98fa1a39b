#pragma once

#include "core/base/Ref.h"
#include "core/base/TieReason.h"
#include "core/base/Vector.h"
#include "core/math/Colors.h"
#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "core/math/Vec2.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace qf {

class ActionManager;
class EventCustom;
class EventDispatcher;
class GLView;
class LabelAtlas;
class Node;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

// Drives every frame: owns the scheduler, action manager, event dispatcher, renderer and texture cache,
// keeps the scene stack, announces the phases of each frame through six custom events and carries out
// ending, restarting and resetting the engine. One per process, main thread only; other threads reach
// it only through the scheduler's queue of functions.
class Director : public Ref {
public:
    enum class ProjectionKind : int32_t {
        ORTHOGRAPHIC_2D = 0,
        PERSPECTIVE_3D = 1,
        CUSTOM = 2,
    };

    enum class MatrixStackKind : int32_t {
        MODELVIEW = 0,
        PROJECTION = 1,
        TEXTURE = 2,
    };

    // Names of the custom events sent through the director's event dispatcher.
    static const char* const EVENT_PROJECTION_CHANGED;
    static const char* const EVENT_AFTER_DRAW;
    static const char* const EVENT_AFTER_VISIT;
    static const char* const EVENT_BEFORE_UPDATE;
    static const char* const EVENT_AFTER_UPDATE;
    static const char* const EVENT_RESET;
    // Sent by restart when it sets its flag, so that what answers the game before the reset (network
    // answers of the rest of that frame) can stop calling its script and starting its work at once.
    static const char* const EVENT_RESTART_REQUESTED;
    // Sent by setScheduler once another scheduler runs the frames, so that the engine's own timers
    // (the audio engine's update) follow it at once.
    static const char* const EVENT_SCHEDULER_CHANGED;

    // The singleton, created and initialised on first use.
    static Director* getInstance();

    ~Director() override;

    bool init();
    // Reads the start-up settings from the configuration.
    void setDefaultValues();
    // Retains the view, takes its design resolution as the window size and applies the GL defaults.
    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return _openGLView; }
    // The view's design resolution changed: take it as the window size again, rebuild the
    // statistics labels and re-apply the projection.
    void updateWinSizeFromView();

    // One display tick: a pending end or restart, otherwise a frame followed by an autorelease drain.
    void mainLoop();
    void drawScene();
    float getDeltaTime() const { return _deltaTime; }
    // A fixed step makes every frame's delta time exactly that many seconds, the first after a
    // start or a resume too, whatever the clock says, so that a run repeats itself; 0 (the
    // default) goes back to the clock.
    void setFixedDeltaTime(float seconds) { _fixedDeltaTime = seconds; }
    float getFixedDeltaTime() const { return _fixedDeltaTime; }
    void setNextDeltaTimeZero(bool nextDeltaTimeZero) { _nextDeltaTimeZero = nextDeltaTimeZero; }
    bool isNextDeltaTimeZero() const { return _nextDeltaTimeZero; }
    unsigned int getTotalFrames() const { return _totalFrames; }
    float getSecondsPerFrame() const { return _secondsPerFrame; }
    float getFrameRate() const { return _frameRate; }
    // Runs function once at the end of the frame under way, after its scene is drawn (or of the next
    // frame), paused or not: for work that belongs to the frame rather than to the game's clock. One
    // queued by such a function runs at the next frame's end.
    void performAtFrameEnd(std::function<void()> function);
    // Runs what performAtFrameEnd queued; every frame ends with it.
    void runFrameEndFunctions();

    // Scene changes take effect at the start of the next drawn frame. The stack retains its scenes.
    void runWithScene(Scene* scene);
    void pushScene(Scene* scene);
    void replaceScene(Scene* scene);
    // Popping the last scene ends the director at the next tick.
    void popScene();
    void popToRootScene();
    // Level 0 ends the director; a level at or above the stack size does nothing.
    void popToSceneStackLevel(int level);
    Scene* getRunningScene() const { return _runningScene; }
    bool isSendCleanupToScene() const { return _sendCleanupToScene; }

    void startAnimation();
    void stopAnimation();
    void setAnimationInterval(float interval);
    float getAnimationInterval() const { return _animationInterval; }
    bool isValid() const { return !_invalid; }
    // Pausing stops the updates and lowers the frame rate to 4 per second; drawing goes on. The
    // game's clock stands still while paused: after resume, the first update's delta time is the
    // time since the resume (0 in the frame of the resume itself), never the time paused.
    void pause();
    void resume();
    bool isPaused() const { return _paused; }

    // Both only set a flag; the work happens at the next mainLoop, which first draws what was queued
    // since the last frame (a save before a restart is written). Nothing the old game queued for a
    // frame's end runs afterwards; a restarted game starts unpaused, at the time scale 1.
    void end();
    void restart();
    bool isPurgeDirectorInNextLoop() const { return _purgeDirectorInNextLoop; }
    bool isRestartDirectorInNextLoop() const { return _restartDirectorInNextLoop; }
    void purgeCachedData();

    void setScheduler(Scheduler* scheduler);
    Scheduler* getScheduler() const { return _scheduler; }
    void setActionManager(ActionManager* actionManager);
    ActionManager* getActionManager() const { return _actionManager; }
    void setEventDispatcher(EventDispatcher* dispatcher);
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    // Never null after init.
    TextureCache* getTextureCache() const { return _textureCache; }
    Renderer* getRenderer() const { return _renderer; }

    // A node drawn over the scene every frame; retained.
    void setNotificationNode(Node* node);
    Node* getNotificationNode() const { return _notificationNode; }

    void setDisplayStats(bool displayStats) { _displayStats = displayStats; }
    bool isDisplayStats() const { return _displayStats; }
    void setCullingEnabled(bool enabled) { _cullingEnabled = enabled; }
    bool isCullingEnabled() const { return _cullingEnabled; }

    // View geometry.
    const Size& getWinSize() const { return _winSizeInPoints; }
    Size getWinSizeInPixels() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Rect getSafeAreaRect() const;
    void setContentScaleFactor(float scaleFactor);
    float getContentScaleFactor() const { return _contentScaleFactor; }

    void setGLDefaultValues();
    void setAlphaBlending(bool on);
    void setDepthTest(bool on);
    void setClearColor(const Color4F& clearColor);
    void setViewport();
    void setProjection(ProjectionKind projection);
    ProjectionKind getProjection() const { return _projection; }
    float getZEye() const;
    // Screen (origin top left) to GL (origin bottom left) and back; both need a GL view.
    Vec2 convertToGL(const Vec2& uiPoint);
    Vec2 convertToUI(const Vec2& glPoint);

    // Matrix stacks. An unknown kind changes nothing, and getMatrix then reads the model-view stack.
    void pushMatrix(MatrixStackKind type);
    void pushMatrix(MatrixStackKind type, const Mat4& matrix);
    // Never pops the bottom matrix.
    void popMatrix(MatrixStackKind type);
    void loadIdentityMatrix(MatrixStackKind type);
    void loadMatrix(MatrixStackKind type, const Mat4& matrix);
    void multiplyMatrix(MatrixStackKind type, const Mat4& matrix);
    const Mat4& getMatrix(MatrixStackKind type) const;
    // Each stack holds one identity matrix afterwards.
    void resetMatrixStack();

private:
    // A growable array with a top index: popping only lowers the index, and a push reuses the slot
    // above the top when it exists.
    struct MatrixStack {
        std::vector<Mat4> matrices;
        int32_t top = 0;
        // The top when the last frame ended.
        int32_t frameTop = 0;
    };

    Director();

    void calculateDeltaTime();
    // Reprograms the display link for the interval without touching the game's clock.
    void changeFrameRate(float interval);
    void setNextScene();
    void purgeDirector();
    void restartDirector();
    void reset();
    void stopWorkerThreads();
    void initTextureCache();
    void destroyTextureCache();
    void scheduleActionManager();
    void unlinkFromScriptEngine(Ref* target, TieReason reason);
    // Keeps target's script object, once script has one, as long as this director's.
    void linkToScriptEngine(Ref* target, TieReason reason);
    // True while scene is running, next or in the stack.
    bool keepsScene(Scene* scene) const;
    // Unties scene's script object unless this director still keeps the scene.
    void letGoOfScene(Scene* scene);
    void dispatchDirectorEvent(EventCustom* event);

    MatrixStack* matrixStack(MatrixStackKind type);
    void showStats();
    void createStatsLabel();
    void releaseStatsLabels();
    void updateSecondsPerFrame();

    bool _purgeDirectorInNextLoop = false;
    bool _restartDirectorInNextLoop = false;
    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    EventCustom* _eventProjectionChanged = nullptr;
    EventCustom* _eventAfterDraw = nullptr;
    EventCustom* _eventAfterVisit = nullptr;
    EventCustom* _eventBeforeUpdate = nullptr;
    EventCustom* _eventAfterUpdate = nullptr;
    EventCustom* _eventResetDirector = nullptr;
    float _deltaTime = 0.0f;
    float _fixedDeltaTime = 0.0f;
    GLView* _openGLView = nullptr;
    TextureCache* _textureCache = nullptr;
    float _animationInterval = 0.0f;
    float _oldAnimationInterval = 0.0f;
    bool _displayStats = false;
    float _accumulatedDeltaTime = 0.0f;
    float _frameRate = 0.0f;
    LabelAtlas* _fpsLabel = nullptr;
    LabelAtlas* _drawnBatchesLabel = nullptr;
    LabelAtlas* _drawnVerticesLabel = nullptr;
    bool _paused = false;
    unsigned int _totalFrames = 0;
    float _secondsPerFrame = 1.0f;
    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
    bool _sendCleanupToScene = false;
    Vector<Scene*> _scenesStack;
    std::chrono::steady_clock::time_point _lastUpdate;
    std::chrono::steady_clock::time_point _pausedAt;
    bool _nextDeltaTimeZero = false;
    ProjectionKind _projection = ProjectionKind::PERSPECTIVE_3D;
    Size _winSizeInPoints;
    float _contentScaleFactor = 1.0f;
    Node* _notificationNode = nullptr;
    Renderer* _renderer = nullptr;
    bool _statusLabelDirty = true;
    bool _invalid = true;
    bool _cullingEnabled = true;
    MatrixStack _modelViewMatrixStack;
    MatrixStack _projectionMatrixStack;
    MatrixStack _textureMatrixStack;
    std::vector<std::function<void()>> _frameEndFunctions;
};

} // namespace qf
