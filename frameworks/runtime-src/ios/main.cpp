#include "AppController.h"
#include "FrameCapture.h"
#include "LaunchChecks.h"
#include "LaunchOptions.h"
#include "RootViewController.h"
#include "ShellWatchdog.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "platform/ios/Application.h"
#include "platform/ios/MainBundle.h"
#include "platform/ios/PlatformEvents.h"
#include "platform/ios/QFEAGLView.h"
#include "platform/ios/RunLoop.h"
#include "scripting/script-engine/GlobalFunctions.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

bool isTerminated()
{
    return qf::PlatformEvents::getApplicationState() == qf::ApplicationState::TERMINATED;
}

void postLifecycle(qf::LifecycleEvent event)
{
    const qf::Application::ShellCall call;
    qf::PlatformEvents::post(qf::PlatformEvent::lifecycle(event));
}

void logSignalQuit(const ShellWatchdog& watchdog)
{
    qf::log("quillfen: signal %d received; quitting", watchdog.signalNumber());
}

// The platform's application loop: launches the game through the controller, makes it active and
// runs the main run loop pass by pass until the application terminates. Every pass is a shell
// call, so an application object that a script destroys goes only once the pass is over.
class ApplicationLoop {
public:
    ApplicationLoop(const LaunchOptions& options, const qf::WindowSettings& screen, ShellWatchdog* watchdog)
        : _options(options), _watchdog(*watchdog)
    {
        if (options.frames > 0) {
            _capture.emplace(static_cast<unsigned int>(options.frames), options.screenshotPath);
        }
        _controller = std::make_unique<AppController>(screen);
        // The script function `close` ends the director; the loop quits once that end has run, as
        // it does after any end of the director (a Quit button's director.end()).
        jsb_set_application_quit_handler([this] { _quitRequested = true; });
    }

    ~ApplicationLoop() { jsb_set_application_quit_handler(nullptr); }

    int run()
    {
        if (_options.fixedFps > 0) {
            qf::Director::getInstance()->setFixedDeltaTime(1.0f / static_cast<float>(_options.fixedFps));
        }
        bool launched = false;
        {
            const qf::Application::ShellCall call;
            launched = _controller->applicationDidFinishLaunching();
        }
        int status = 0;
        if (endIfAsked(&status)) {
            return status;
        }
        if (!launched) {
            return kExitFailure;
        }
        if (qf::PlatformEvents::getApplicationState() == qf::ApplicationState::INACTIVE) {
            postLifecycle(qf::LifecycleEvent::DID_BECOME_ACTIVE);
        }
        _watchdog.setStage(ShellWatchdog::Stage::FrameLoop);
        // The launch counts as a pass: a screenshot of the first frame starts keeping frames now.
        status = afterPass();
        while (!isTerminated()) {
            Clock::time_point next;
            {
                const qf::Application::ShellCall call;
                next = qf::RunLoop::getMain()->runOnce(passTime());
            }
            if (!isTerminated()) {
                status = afterPass();
            }
            if (!isTerminated() && endIfAsked(&status)) {
                return status;
            }
            if (!isTerminated() && _options.fixedFps == 0) {
                std::this_thread::sleep_until(next);
            }
        }
        return status;
    }

private:
    // The time the run loop is given for a pass. Unpaced (with a fixed frame rate) each pass comes a
    // made-up minute after the one before, so every display link is due and fires once, whatever
    // its frame interval.
    Clock::time_point passTime()
    {
        if (_options.fixedFps == 0) {
            return Clock::now();
        }
        _madeUpTime += std::chrono::minutes(1);
        return _madeUpTime;
    }

    qf::QFEAGLView* gameView() const
    {
        const RootViewController* controller = _controller->viewController();
        return controller ? controller->view() : nullptr;
    }

    // What a finished pass may call for: the screenshot, the end once the director has ended (by
    // `close`, `director.end()` or its last scene popped), the end of an application object that
    // was destroyed. The exit status so far.
    int afterPass()
    {
        qf::QFEAGLView* view = gameView();
        // The director's end takes its view out of the window; nothing draws or runs the game then.
        const bool directorEnded = !view || !view->isInWindow();
        if (!qf::Application::getInstance()) {
            qf::log("quillfen: the application object is gone; quitting");
            terminate();
            return 0;
        }
        if (directorEnded) {
            if (!_quitRequested) {
                qf::log("quillfen: the director ended (director.end(), or its last scene popped); quitting");
            }
            terminate();
            return 0;
        }
        if (_capture) {
            const FrameCapture::Status capture = _capture->update(view, qf::Director::getInstance()->getTotalFrames());
            if (capture == FrameCapture::Status::WAITING) {
                return 0;
            }
            if (capture == FrameCapture::Status::SAVED) {
                qf::log("quillfen: saved frame %d to %s", _options.frames, _options.screenshotPath.c_str());
            }
            terminate();
            return capture == FrameCapture::Status::SAVED ? 0 : kExitFailure;
        }
        return 0;
    }

    // The application terminates: the engine cleans up from here on.
    void terminate()
    {
        _watchdog.setStage(ShellWatchdog::Stage::CleanUp);
        postLifecycle(qf::LifecycleEvent::WILL_TERMINATE);
    }

    // The timeout (exit 2) or a signal (a quit, as closing the window is), when the watchdog has
    // seen one: the application terminates.
    bool endIfAsked(int* status)
    {
        switch (_watchdog.reason()) {
        case ShellWatchdog::Reason::None:
            return false;
        case ShellWatchdog::Reason::Timeout:
            qf::log("quillfen: the game did not end within %g seconds", _options.timeoutSeconds);
            *status = kExitTimedOut;
            break;
        case ShellWatchdog::Reason::Signal:
            logSignalQuit(_watchdog);
            *status = 0;
            break;
        }
        terminate();
        return true;
    }

    LaunchOptions _options;
    ShellWatchdog& _watchdog;
    std::optional<FrameCapture> _capture;
    std::unique_ptr<AppController> _controller;
    bool _quitRequested = false;
    Clock::time_point _madeUpTime = Clock::now();
};

// The bundle and Documents folders: the options, else the environment, else the sample bundle.
void choosePaths(const LaunchOptions& options)
{
    if (!options.bundlePath.empty()) {
        qf::MainBundle::setBundlePath(options.bundlePath);
    } else if (!std::getenv("QF_BUNDLE_PATH")) {
        qf::MainBundle::setBundlePath(QF_SAMPLE_BUNDLE_DIR);
    }
    if (!options.documentsPath.empty()) {
        qf::MainBundle::setDocumentsPath(options.documentsPath);
    }
}

// The game from its options to its end; the exit status.
int runGame(int argc, char** argv, ShellWatchdog* watchdog)
{
    LaunchOptions options;
    std::string error;
    if (!parseLaunchOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), launchUsage(argv[0]).c_str());
        return kExitUsage;
    }
    if (options.showHelp) {
        std::fputs(launchUsage(argv[0]).c_str(), stdout);
        return 0;
    }
    watchdog->startTimeout(options.timeoutSeconds);
    choosePaths(options);
    qf::WindowSettings screen;
    screen.width = options.screenWidth;
    screen.height = options.screenHeight;
    screen.offscreen = options.headless;
    if (const int refused = checkLaunch(qf::MainBundle::bundlePath(), screen, argv[0])) {
        return refused;
    }
    if (watchdog->reason() == ShellWatchdog::Reason::Signal) {
        logSignalQuit(*watchdog);
        return 0;
    }

    // A window lost where nothing of it can be used or freed any more: the game ends at once.
    qf::PlatformWindow::setWindowLossHandler(
        [](qf::WindowLoss loss) { endProcessAtOnce(loss == qf::WindowLoss::CONNECTION_LOST ? kExitNoDisplay : 0, ""); });
    ApplicationLoop loop(options, screen, watchdog);
    return loop.run();
}

} // namespace

int main(int argc, char** argv)
{
    // Every line is out as soon as it is complete, whoever prints it and however the process ends.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    // First, so that SIGTERM and SIGINT end the game as they should from the very start, before any
    // thread is made (each leaves them to the watchdog), and before the window, whose library would
    // otherwise take them for itself.
    ShellWatchdog watchdog;
    watchdog.takeLastSignalsAtExit();
    const int status = runGame(argc, argv, &watchdog);
    std::fflush(nullptr);
    // Not a return: the watchdog is never destroyed, so its thread still reads the stop signals
    // while the process ends (atexit handlers, static destructors). Destroyed, it would give them
    // their default action back, and a second signal then would end the game by itself, no line.
    std::exit(status);
}
