/*
 * Runs the game's frame loop and owns what a frame needs: the scheduler, action manager, event
 * dispatcher, renderer, texture cache and a stack of scenes. Each mainLoop call does one thing:
 * tear the director down, restart the game, or draw a frame, which updates the scheduler, switches
 * to a waiting scene, renders and swaps buffers. Scene calls such as pushScene and popScene edit
 * the stack and set _nextScene, and the exit and enter callbacks of the switch itself come later,
 * in setNextScene. Likewise end and restart just set flags that the next mainLoop acts on, so code
 * running inside a frame can call them. Both paths go through reset, whose order of steps matters
 * because scenes, worker threads and caches use one another.
 */
#include "core/base/Director.h"

#include "core/base/AsyncTaskPool.h"
#include "core/base/AutoreleasePool.h"
#include "core/base/Configuration.h"
#include "core/base/DirectorReset.h"
#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "core/base/Scheduler.h"
#include "core/base/ScriptEngineManager.h"
#include "core/base/ScriptTies.h"
#include "core/base/Value.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/files/FileUtils.h"
#include "editor-support/spine/SkeletonBatch.h"
#include "platform/ios/Application.h"
#include "platform/ios/GLView.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramStateCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/actions/ActionManager.h"
#include "scene/label/FontAtlasCache.h"
#include "scene/label/FontFreeType.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/TransitionScene.h"
#include "scene/sprites/AnimationCache.h"
#include "scene/sprites/SpriteFrameCache.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <utility>

namespace qf {

const char* const Director::EVENT_PROJECTION_CHANGED = "director_projection_changed";
const char* const Director::EVENT_AFTER_DRAW = "director_after_draw";
const char* const Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* const Director::EVENT_BEFORE_UPDATE = "director_before_update";
const char* const Director::EVENT_AFTER_UPDATE = "director_after_update";
const char* const Director::EVENT_RESET = "director_reset";
// The restart and scheduler events are sent by name through dispatchCustomEvent, so init builds no
// EventCustom object for them.
const char* const Director::EVENT_RESTART_REQUESTED = "director_restart_requested";
const char* const Director::EVENT_SCHEDULER_CHANGED = "director_scheduler_changed";

namespace {

// Set by getInstance and cleared by the destructor, so a getInstance call after a purge that
// destroyed the director builds a new one.
Director* s_sharedDirector = nullptr;
// While reset runs.
bool s_resetting = false;

// Scenes hold at most this many entries in practice; reserving avoids regrowth while pushing.
constexpr size_t kSceneStackCapacity = 15;
// Seconds per frame while paused: 0.25, so four frames a second are still drawn.
constexpr float kPausedAnimationInterval = 1.0f / 4;

struct PixelFormatSetting {
    const char* name;
    Texture2D::PixelFormat format;
};

// Setting names are compared exactly, case included; a name found in no row leaves the texture
// default as it was.
constexpr PixelFormatSetting kPixelFormatsForPNG[] = {
    {"rgba8888", Texture2D::PixelFormat::RGBA8888},
    {"rgba4444", Texture2D::PixelFormat::RGBA4444},
    {"rgba5551", Texture2D::PixelFormat::RGB5A1},
};

struct ProjectionSetting {
    const char* name;
    Director::ProjectionKind kind;
};

constexpr ProjectionSetting kProjectionSettings[] = {
    {"3d", Director::ProjectionKind::PERSPECTIVE_3D},
    {"2d", Director::ProjectionKind::ORTHOGRAPHIC_2D},
    {"custom", Director::ProjectionKind::CUSTOM},
};

// Returns null when the allocation fails; dispatchDirectorEvent and releaseAndClear both accept
// that.
EventCustom* createDirectorEvent(const char* name, Director* userData)
{
    auto* event = new (std::nothrow) EventCustom(name);
    if (event) {
        event->setUserData(userData);
    }
    return event;
}

// Takes the pointer by reference so the member itself becomes null, and a later
// dispatchDirectorEvent on it does nothing.
void releaseAndClear(EventCustom*& event)
{
    if (event) {
        event->release();
        event = nullptr;
    }
}

// A null scene counts as no transition, since dynamic_cast of a null pointer gives null;
// setNextScene relies on this for the first scene, when nothing runs yet.
bool isTransition(Scene* scene)
{
    return dynamic_cast<TransitionScene*>(scene) != nullptr;
}

} // namespace

Director* Director::getInstance()
{
    if (!s_sharedDirector) {
        s_sharedDirector = new (std::nothrow) Director();
        // The pointer is stored before init runs, so code reached from init that asks for
        // getInstance gets this object instead of starting a second one.
        if (s_sharedDirector) {
            s_sharedDirector->init();
        }
    }
    return s_sharedDirector;
}

Director::Director()
{
    resetMatrixStack();
}

// Builds the parts the director owns. _scheduler doubles as the mark that set-up has happened, so
// it must not be created before the check below. The settings are read first, then the members get
// their starting values, then the objects are made.
bool Director::init()
{
    // A second set-up would replace the scheduler, action manager, dispatcher, caches and renderer
    // without letting go of the first ones, and everything scheduled on them would stop.
    if (_scheduler) {
        log("Director: init() is refused: the director is set up already (getInstance() gives it ready)");
        return false;
    }
    setDefaultValues();

    _nextScene = nullptr;
    _runningScene = nullptr;
    _notificationNode = nullptr;
    _scenesStack.reserve(kSceneStackCapacity);
    _fpsLabel = nullptr;
    _drawnBatchesLabel = nullptr;
    _drawnVerticesLabel = nullptr;
    _accumulatedDeltaTime = 0.0f;
    _frameRate = 0.0f;
    _totalFrames = 0;
    _lastUpdate = std::chrono::steady_clock::now();
    _paused = false;
    _secondsPerFrame = 1.0f;
    _invalid = false;
    _purgeDirectorInNextLoop = false;
    _restartDirectorInNextLoop = false;
    _winSizeInPoints = Size::ZERO;
    _openGLView = nullptr;
    _contentScaleFactor = 1.0f;

    _scheduler = new (std::nothrow) Scheduler();
    _actionManager = new (std::nothrow) ActionManager();
    // Needs both objects above; it does nothing if either allocation failed.
    scheduleActionManager();

    _eventDispatcher = new (std::nothrow) EventDispatcher();

    _eventAfterDraw = createDirectorEvent(EVENT_AFTER_DRAW, this);
    _eventAfterVisit = createDirectorEvent(EVENT_AFTER_VISIT, this);
    _eventBeforeUpdate = createDirectorEvent(EVENT_BEFORE_UPDATE, this);
    _eventAfterUpdate = createDirectorEvent(EVENT_AFTER_UPDATE, this);
    _eventProjectionChanged = createDirectorEvent(EVENT_PROJECTION_CHANGED, this);
    // Unlike the other events, this one carries no director pointer as its user data.
    _eventResetDirector = createDirectorEvent(EVENT_RESET, nullptr);

    initTextureCache();
    resetMatrixStack();

    _renderer = new (std::nothrow) Renderer();
    return true;
}

Director::~Director()
{
    releaseStatsLabels();
    if (_runningScene) {
        _runningScene->release();
        _runningScene = nullptr;
    }
    if (_notificationNode) {
        _notificationNode->release();
        _notificationNode = nullptr;
    }
    if (_scheduler) {
        _scheduler->release();
        _scheduler = nullptr;
    }
    if (_actionManager) {
        _actionManager->release();
        _actionManager = nullptr;
    }
    releaseAndClear(_eventBeforeUpdate);
    releaseAndClear(_eventAfterUpdate);
    releaseAndClear(_eventAfterDraw);
    releaseAndClear(_eventAfterVisit);
    releaseAndClear(_eventProjectionChanged);
    releaseAndClear(_eventResetDirector);
    delete _renderer;
    _renderer = nullptr;
    // Only a director released without going through reset still holds its cache here.
    destroyTextureCache();
    if (_eventDispatcher) {
        _eventDispatcher->release();
        _eventDispatcher = nullptr;
    }
    Configuration::destroyInstance();
    // The check keeps the destruction of some other Director object from clearing the shared
    // pointer.
    if (s_sharedDirector == this) {
        s_sharedDirector = nullptr;
    }
}

// Copies the engine settings into the director and the image and texture classes. Each getValue
// call names a fallback for a missing key: 60 frames a second, no statistics, the "3d" projection,
// "rgba8888" and no premultiplied alpha.
void Director::setDefaultValues()
{
    Configuration* configuration = Configuration::getInstance();

    const double framesPerSecond = configuration->getValue("qf.x.fps", Value(60)).asDouble();
    // The setting is a rate and the member an interval: 60 becomes 1/60, about 0.0167 seconds.
    // Both members start equal, so the interval to return to is valid before the first pause.
    _oldAnimationInterval = _animationInterval = static_cast<float>(1.0 / framesPerSecond);

    _displayStats = configuration->getValue("qf.x.display_fps", Value(false)).asBool();

    const std::string projection = configuration->getValue("qf.x.gl.projection", Value("3d")).asString();
    // An unknown projection name matches no row and leaves _projection at the value it already
    // had.
    for (const auto& setting : kProjectionSettings) {
        if (projection == setting.name) {
            _projection = setting.kind;
            break;
        }
    }

    const std::string pixelFormat =
        configuration->getValue("qf.x.texture.pixel_format_for_png", Value("rgba8888")).asString();
    for (const auto& setting : kPixelFormatsForPNG) {
        if (pixelFormat == setting.name) {
            Texture2D::setDefaultAlphaPixelFormat(setting.format);
            break;
        }
    }

    Image::setPVRImagesHavePremultipliedAlpha(
        configuration->getValue("qf.x.texture.pvrv2_has_alpha_premultiplied", Value(false)).asBool());
}

// Needs a current GL context, because gatherGPUInfo reads the limits from it. The limits come
// first since the image size limit is taken from them. Passing the view already held returns at
// once, so nothing is gathered or initialised again.
void Director::setOpenGLView(GLView* view)
{
    if (view == _openGLView) {
        return;
    }
    Configuration* configuration = Configuration::getInstance();
    configuration->gatherGPUInfo();
    // Decoders on any thread then refuse images larger than a texture can hold.
    Image::setDefaultMaxDecodedSizeFromTextureSize(configuration->getMaxTextureSize());

    // The new view is retained before the old one is released, so an object reachable only through
    // the old view survives the exchange.
    if (view) {
        view->retain();
    }
    if (_openGLView) {
        _openGLView->release();
    }
    _openGLView = view;
    _winSizeInPoints = view ? view->getDesignResolutionSize() : Size::ZERO;
    _statusLabelDirty = true;

    setGLDefaultValues();
    if (view) {
        _renderer->initGLView();
    }
    if (_eventDispatcher) {
        _eventDispatcher->setEnabled(true);
    }
}

void Director::updateWinSizeFromView()
{
    if (!_openGLView) {
        return;
    }
    _winSizeInPoints = _openGLView->getDesignResolutionSize();
    _statusLabelDirty = true;
    // The projection kind stays the same; it is set again after _winSizeInPoints has changed, so
    // that the call runs with the new size.
    setProjection(_projection);
}

// Does one step per call. A purge comes before a restart when both were requested, and neither is
// followed by a frame in the same call. Both are tested ahead of _invalid, so they still happen
// after stopAnimation. Each flag is cleared before its work starts, and nothing here touches a
// member after purgeDirector, which may have destroyed this object.
void Director::mainLoop()
{
    if (_purgeDirectorInNextLoop) {
        _purgeDirectorInNextLoop = false;
        purgeDirector();
    } else if (_restartDirectorInNextLoop) {
        _restartDirectorInNextLoop = false;
        restartDirector();
    } else if (!_invalid) {
        drawScene();
        // Objects autoreleased during the frame live until here, after drawing and the buffer swap
        // are done.
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }
}

void Director::dispatchDirectorEvent(EventCustom* event)
{
    if (_eventDispatcher && event) {
        _eventDispatcher->dispatchEvent(event);
    }
}

// One frame. The time step is measured first, so that input handled by pollEvents and the update
// see the same value. Pausing skips only the update and its two events: scene switches, drawing
// and the functions queued for the frame's end go on.
void Director::drawScene()
{
    calculateDeltaTime();

    if (_openGLView) {
        _openGLView->pollEvents();
    }

    if (!_paused) {
        dispatchDirectorEvent(_eventBeforeUpdate);
        _scheduler->update(_deltaTime);
        dispatchDirectorEvent(_eventAfterUpdate);
    }

    _renderer->clear();

    // Comes after the update, so a scene requested there is entered and drawn in this same frame.
    if (_nextScene) {
        setNextScene();
    }

    pushMatrix(MatrixStackKind::MODELVIEW);

    if (_runningScene) {
        _renderer->clearDrawStats();
        if (_openGLView) {
            _openGLView->renderScene(_runningScene, _renderer);
        }
        dispatchDirectorEvent(_eventAfterVisit);
    }

    if (_notificationNode) {
        _notificationNode->visit(_renderer, Mat4::IDENTITY, 0);
    }

    if (_displayStats) {
        showStats();
    }

    _renderer->render();

    dispatchDirectorEvent(_eventAfterDraw);

    popMatrix(MatrixStackKind::MODELVIEW);
    // Matrices pushed since the last frame ended and still there (a begin whose end never came) are
    // dropped with this one.
    for (MatrixStack* stack : {&_modelViewMatrixStack, &_projectionMatrixStack, &_textureMatrixStack}) {
        // Keeps the lower of the two levels and makes it the mark for the next frame. With
        // frameTop 1 and top 2 both end at 1; with frameTop 1 and top 0 both end at 0.
        stack->top = std::min(stack->top, stack->frameTop);
        stack->frameTop = stack->top;
    }

    runFrameEndFunctions();

    _totalFrames++;

    if (_openGLView) {
        _openGLView->swapBuffers();
    }

    if (_displayStats) {
        updateSecondsPerFrame();
    }
}

// Queues a function to run once, after the frame is rendered and before its buffers are swapped.
// Functions still waiting when the director resets are dropped unrun.
void Director::performAtFrameEnd(std::function<void()> function)
{
    _frameEndFunctions.push_back(std::move(function));
}

void Director::runFrameEndFunctions()
{
    std::vector<std::function<void()>> functions;
    // The queue is emptied into a local list before anything runs. A function that calls
    // performAtFrameEnd therefore adds to the next frame's queue and cannot disturb this loop.
    functions.swap(_frameEndFunctions);
    for (const std::function<void()>& function : functions) {
        function();
    }
}

void Director::calculateDeltaTime()
{
    const auto now = std::chrono::steady_clock::now();
    if (_fixedDeltaTime > 0.0f) {
        // The zero after a start hides a gap in the clock, which a fixed step has not.
        _deltaTime = _fixedDeltaTime;
        _nextDeltaTimeZero = false;
    } else if (_nextDeltaTimeZero) {
        _deltaTime = 0.0f;
        _nextDeltaTimeZero = false;
    } else {
        const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(now - _lastUpdate).count();
        _deltaTime = std::max(0.0f, static_cast<float>(microseconds) / 1000000.0f);
    }
    // Updated in every case, also while paused or on a fixed step, so the next measured step
    // covers one frame and not the whole time since measuring last happened.
    _lastUpdate = now;
}

// The director passes itself as the holder. Scenes are tied with TieReason::Scene and the
// notification node with its own reason, and the matching unlink call uses the same one.
void Director::linkToScriptEngine(Ref* target, TieReason reason)
{
    keepScriptObjects(this, target, reason);
}

void Director::unlinkFromScriptEngine(Ref* target, TieReason reason)
{
    untieScriptObjects(this, target, reason);
}

// True while a scene is running, waiting to run or anywhere in the stack. With A and B stacked and
// B running, A is still kept.
bool Director::keepsScene(Scene* scene) const
{
    return scene == _runningScene || scene == _nextScene || _scenesStack.contains(scene);
}

// Call this after the members have been changed, because the decision rests on what they hold now.
// Null is accepted, which lets replaceScene pass on a pending scene that did not exist.
void Director::letGoOfScene(Scene* scene)
{
    if (scene && !keepsScene(scene)) {
        unlinkFromScriptEngine(scene, TieReason::Scene);
    }
}

// Makes _nextScene, which must not be null, the running scene. Between two plain scenes the old
// one exits, is cleaned up if asked, and the new one enters. When the next scene is a transition
// the exit part is skipped; when the running one is a transition the enter part is skipped.
void Director::setNextScene()
{
    const bool runningIsTransition = isTransition(_runningScene);
    const bool nextIsTransition = isTransition(_nextScene);

    // A transition manages the exit of the scene it replaces.
    if (!nextIsTransition && _runningScene) {
        _runningScene->onExitTransitionDidStart();
        _runningScene->onExit();
        if (_sendCleanupToScene) {
            _runningScene->cleanup();
        }
    }

    // The old pointer is put aside so that letGoOfScene runs once _runningScene names the new
    // scene; before that, the old one would still count as kept. Its release comes last, since it
    // may destroy the scene.
    Scene* outgoing = _runningScene;
    _runningScene = _nextScene;
    _runningScene->retain();
    _nextScene = nullptr;
    // A scene pushed over stays in the stack, and its script object with it.
    if (outgoing) {
        letGoOfScene(outgoing);
        outgoing->release();
    }

    // A transition that ends has already entered its target scene.
    if (!runningIsTransition && _runningScene) {
        _runningScene->onEnter();
        _runningScene->onEnterTransitionDidFinish();
    }
}

void Director::runWithScene(Scene* scene)
{
    if (!scene) {
        return;
    }
    pushScene(scene);
    startAnimation();
}

void Director::pushScene(Scene* scene)
{
    if (!scene) {
        return;
    }
    // The covered scene stays in the stack and may return through popScene, so it exits without
    // cleanup.
    _sendCleanupToScene = false;
    linkToScriptEngine(scene, TieReason::Scene);
    _scenesStack.pushBack(scene);
    _nextScene = scene;
}

// Puts the scene in place of the top of the stack, so the stack keeps its depth: A, B replaced by
// C becomes A, C. With nothing running yet it acts as runWithScene, and asking again for the scene
// already pending changes nothing.
void Director::replaceScene(Scene* scene)
{
    if (!scene) {
        return;
    }
    if (!_runningScene) {
        runWithScene(scene);
        return;
    }
    if (scene == _nextScene) {
        return;
    }
    // Holds a reference, so the pending scene outlives its removal from the stack until
    // letGoOfScene has looked at it.
    RefPtr<Scene> dropped(_nextScene);
    if (_nextScene) {
        // The pending scene never ran: it is dropped here.
        if (_nextScene->isRunning()) {
            _nextScene->onExit();
        }
        _nextScene->cleanup();
        _nextScene = nullptr;
    }

    _sendCleanupToScene = true;
    linkToScriptEngine(scene, TieReason::Scene);
    RefPtr<Scene> replaced;
    if (_scenesStack.empty()) {
        // The last scene was popped in this frame: the replacement becomes the whole stack.
        _scenesStack.pushBack(scene);
    } else {
        replaced = _scenesStack.back();
        _scenesStack.replace(_scenesStack.size() - 1, scene);
    }
    _nextScene = scene;
    letGoOfScene(dropped);
    letGoOfScene(replaced);
}

// Removes the top scene and schedules the one below. Popping the last one ends the director
// instead, at the next mainLoop. An empty stack is left alone.
void Director::popScene()
{
    if (_scenesStack.empty()) {
        return;
    }
    // A running scene is let go of once the next one replaces it (setNextScene).
    const RefPtr<Scene> popped(_scenesStack.back());
    _scenesStack.popBack();
    if (_scenesStack.empty()) {
        end();
    } else {
        _sendCleanupToScene = true;
        _nextScene = _scenesStack.back();
    }
    letGoOfScene(popped);
}

void Director::popToRootScene()
{
    popToSceneStackLevel(1);
}

// Pops until level scenes remain. With A, B, C, D stacked, D running and level 2, D is removed
// first and exits later in setNextScene, C is cleaned up here, and B becomes the next scene. Level
// 0 ends the director; a negative level, or one not below the current depth, does nothing.
void Director::popToSceneStackLevel(int level)
{
    if (level < 0) {
        return;
    }
    if (level == 0) {
        end();
        return;
    }
    if (static_cast<size_t>(level) >= _scenesStack.size()) {
        return;
    }

    // Keeps the removed scenes referenced until the last loop has untied them, which has to wait
    // until the stack and _nextScene have their final values.
    Vector<Scene*> popped;
    if (_scenesStack.back() == _runningScene) {
        // Its exit and cleanup come through setNextScene.
        popped.pushBack(_scenesStack.back());
        _scenesStack.popBack();
    }
    while (_scenesStack.size() > static_cast<size_t>(level)) {
        Scene* current = _scenesStack.back();
        if (current->isRunning()) {
            current->onExit();
        }
        current->cleanup();
        popped.pushBack(current);
        _scenesStack.popBack();
    }

    _nextScene = _scenesStack.back();
    _sendCleanupToScene = true;
    for (Scene* scene : popped) {
        letGoOfScene(scene);
    }
}

// Also sets the next measured step to zero, so time spent loading or stopped does not reach the
// game as one large step.
void Director::startAnimation()
{
    _lastUpdate = std::chrono::steady_clock::now();
    _invalid = false;
    if (Application* application = Application::getInstance()) {
        application->setAnimationInterval(_animationInterval);
    }
    _nextDeltaTimeZero = true;
}

void Director::stopAnimation()
{
    // Frames stop from the next mainLoop on; a purge or restart is still carried out.
    _invalid = true;
}

// Applies the interval by stopping and starting, which zeroes the next step. While stopped, the
// value is only stored, and startAnimation hands it to the application.
void Director::setAnimationInterval(float interval)
{
    _animationInterval = interval;
    if (!_invalid) {
        stopAnimation();
        startAnimation();
    }
}

// Changes the interval without touching _lastUpdate or the next step, which is why pause and
// resume use it.
void Director::changeFrameRate(float interval)
{
    _animationInterval = interval;
    if (!_invalid) {
        if (Application* application = Application::getInstance()) {
            application->setAnimationInterval(interval);
        }
    }
}

void Director::pause()
{
    // Without this check a second pause would save the paused interval of 0.25 as the old one, and
    // resume would stay at four frames a second.
    if (_paused) {
        return;
    }
    _oldAnimationInterval = _animationInterval;
    // Restarting the animation would zero the next delta time: a pause and resume every frame
    // would then stop the game's clock for good.
    changeFrameRate(kPausedAnimationInterval);
    _paused = true;
    _pausedAt = std::chrono::steady_clock::now();
}

void Director::resume()
{
    if (!_paused) {
        return;
    }
    changeFrameRate(_oldAnimationInterval);
    _paused = false;
    // The clock leaves out the time paused, and only that: what ran before the pause and runs
    // after the resume reaches the next update.
    const auto now = std::chrono::steady_clock::now();
    if (_pausedAt < _lastUpdate) {
        // This frame's delta time was measured while paused.
        _deltaTime = 0.0f;
    }
    // Moves the clock on by the paused time. Last update at 10.00, pause at 10.01 and resume at
    // 10.51 with no frame between: 0.50 is added, and a frame at 10.52 measures 0.02, the 0.01
    // before the pause plus the 0.01 after. If a paused frame ran at 10.40, only 0.11 is added,
    // which brings _lastUpdate to now.
    _lastUpdate += now - std::max(_pausedAt, _lastUpdate);
}

void Director::end()
{
    _purgeDirectorInNextLoop = true;
}

// A repeated call before the restart happens returns early, so the request event goes out once per
// restart.
void Director::restart()
{
    if (_restartDirectorInNextLoop) {
        return;
    }
    _restartDirectorInNextLoop = true;
    if (_eventDispatcher) {
        _eventDispatcher->dispatchCustomEvent(EVENT_RESTART_REQUESTED);
    }
}

// The new scheduler is retained before the old one is released. The event tells listeners to stop
// using the old object; it goes out when the member already names the new one.
void Director::setScheduler(Scheduler* scheduler)
{
    if (_scheduler != scheduler) {
        if (scheduler) {
            scheduler->retain();
        }
        if (_scheduler) {
            _scheduler->release();
        }
        _scheduler = scheduler;
        if (_eventDispatcher) {
            _eventDispatcher->dispatchCustomEvent(EVENT_SCHEDULER_CHANGED);
        }
    }
}

void Director::setActionManager(ActionManager* actionManager)
{
    if (_actionManager != actionManager) {
        if (actionManager) {
            actionManager->retain();
        }
        if (_actionManager) {
            _actionManager->release();
        }
        _actionManager = actionManager;
    }
}

void Director::setEventDispatcher(EventDispatcher* dispatcher)
{
    if (_eventDispatcher != dispatcher) {
        if (dispatcher) {
            dispatcher->retain();
        }
        if (_eventDispatcher) {
            _eventDispatcher->release();
        }
        _eventDispatcher = dispatcher;
    }
}

void Director::setNotificationNode(Node* node)
{
    if (_notificationNode) {
        _notificationNode->onExitTransitionDidStart();
        _notificationNode->onExit();
        _notificationNode->cleanup();
        unlinkFromScriptEngine(_notificationNode, TieReason::NotificationNode);
        _notificationNode->release();
    }
    _notificationNode = node;
    if (node) {
        node->onEnter();
        node->onEnterTransitionDidFinish();
        linkToScriptEngine(node, TieReason::NotificationNode);
        node->retain();
    }
}

void Director::initTextureCache()
{
    _textureCache = new (std::nothrow) TextureCache();
}

// Waits for the cache to quit before releasing it. The null check lets the destructor call this
// after reset has already done the work.
void Director::destroyTextureCache()
{
    if (_textureCache) {
        _textureCache->waitForQuit();
        _textureCache->release();
        _textureCache = nullptr;
    }
}

// Used by init and again by restartDirector, because reset unschedules everything. INT_MIN is the
// smallest priority value, so no other entry can have a lower one.
void Director::scheduleActionManager()
{
    if (_scheduler && _actionManager) {
        _scheduler->scheduleUpdate(_actionManager, INT_MIN, false);
    }
}

// Font atlases and sprite frames go before textures, so a texture that only they held can be
// dropped in the same call. Without a view only the font atlases and file entries are purged.
void Director::purgeCachedData()
{
    FontAtlasCache::purgeCachedData();
    if (_openGLView) {
        SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
        _textureCache->removeUnusedTextures();
        log("%s\n", _textureCache->getCachedTextureInfo().c_str());
    }
    FileUtils::getInstance()->purgeCachedEntries();
}

void Director::purgeDirector()
{
    reset();
    // Running actions hold their nodes and the nodes hold the manager: dropping the actions ends that
    // cycle, so nodes outside the scene go with the director.
    if (_actionManager) {
        _actionManager->removeAllActions();
    }
    if (_openGLView) {
        // The view releases the reference this director held.
        _openGLView->end();
        _openGLView = nullptr;
    }
    // Gives up the reference created in getInstance. This can run the destructor, so it must stay
    // the last statement.
    release();
}

// Keeps the director, renderer, view and event dispatcher and rebuilds what reset took away: the
// texture cache, the action manager's scheduling and the running animation. The script engine is
// told last, when all of that is ready for the new game.
void Director::restartDirector()
{
    reset();
    // The new game starts as the first one did: running (a pause menu's Restart), at the time scale
    // 1. Everything else of the old game's clock went with the reset.
    if (_paused) {
        _paused = false;
        // The paused interval of 0.25 would otherwise be the one startAnimation applies to the new
        // game.
        _animationInterval = _oldAnimationInterval;
    }
    _scheduler->setTimeScale(1.0f);
    initTextureCache();
    setGLDefaultValues();
    scheduleActionManager();
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    startAnimation();

    if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->currentEngine()) {
        ScriptHookEvent event{ScriptHookKind::restart, nullptr};
        engine->deliverScriptEvent(&event);
    }
}

void Director::stopWorkerThreads()
{
    // Both pools read files and hand results to the scheduler: they end before either is torn down,
    // so nothing they finish runs against destroyed objects.
    AsyncTaskPool::destroyInstance();
    if (_textureCache) {
        _textureCache->waitForQuit();
    }
}

bool isGameEndingOrRestarting()
{
    const Director* director = Director::getInstance();
    // mainLoop clears its flag before the work begins, so the flags alone would read false during
    // the reset itself; s_resetting covers that stretch.
    return s_resetting || director->isRestartDirectorInNextLoop() || director->isPurgeDirectorInNextLoop();
}

// Takes the game down but leaves the director usable for restartDirector or purgeDirector. It goes
// from users to what they use: scenes, then worker threads, scheduled work and listeners, then the
// stack, and the shared caches near the end. s_resetting is true throughout, so code called from
// here can ask isGameEndingOrRestarting.
void Director::reset()
{
    s_resetting = true;
    // What the game queued since the last frame (a render texture's clears, drawing and saves, say
    // before a restart) is drawn while the scenes it belongs to are still there.
    if (_renderer) {
        _renderer->render();
    }
    if (_runningScene) {
        unlinkFromScriptEngine(_runningScene, TieReason::Scene);
        _runningScene->onExit();
        _runningScene->cleanup();
        _runningScene->release();
    }
    _runningScene = nullptr;
    _nextScene = nullptr;

    // Must come before the listeners are removed below, or nobody would receive it.
    dispatchDirectorEvent(_eventResetDirector);

    stopWorkerThreads();
    // Follows the end of the worker threads, so functions they handed over up to their last moment
    // are removed as well and no new ones arrive from them.
    _scheduler->unscheduleAll();
    _scheduler->removeAllFunctionsToBePerformedInEngineThread();

    if (_eventDispatcher) {
        _eventDispatcher->removeAllEventListeners();
    }

    for (Scene* scene : _scenesStack) {
        unlinkFromScriptEngine(scene, TieReason::Scene);
    }
    _scenesStack.clear();

    // Work queued while they were let go belongs to them: none of it is drawn once they, and what
    // queued it, may be gone (a save among it is answered without a file).
    if (_renderer) {
        _renderer->clean();
    }

    // Leaves the director invalid, so mainLoop draws nothing until startAnimation is called again.
    stopAnimation();

    if (_notificationNode) {
        unlinkFromScriptEngine(_notificationNode, TieReason::NotificationNode);
        _notificationNode->release();
        _notificationNode = nullptr;
    }
    releaseStatsLabels();

    FontAtlasCache::purgeCachedData();
    FontFreeType::shutdownFreeType();
    AnimationCache::destroyInstance();
    SpriteFrameCache::destroyInstance();
    GLProgramCache::destroyInstance();
    GLProgramStateCache::destroyInstance();
    FileUtils::destroyInstance();
    spine::SkeletonBatch::destroyInstance();
    GL::invalidateStateCache();
    // Comes after the font, sprite frame and animation caches are gone, so whatever textures they
    // held are let go while the texture cache still exists.
    destroyTextureCache();
    // Last: what the old game's scenes and listeners queued while they went belongs to them too.
    _frameEndFunctions.clear();
    s_resetting = false;
}

} // namespace qf
