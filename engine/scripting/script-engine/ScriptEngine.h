#pragma once

#include "core/base/NativeMemory.h"
#include "scripting/script-engine/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace se {

class Object;

// Owns the JavaScriptCore machine: one global context. Starts it, registers the script API,
// evaluates scripts, reports every script exception, collects garbage and tears the machine down,
// running hooks at fixed points. Process-wide singleton, main thread only; finalizers run inside
// the collector on the same thread and must not re-enter the machine (see addDeferredTask).
class ScriptEngine {
public:
    using RegisterCallback = bool (*)(Object* global);
    using Hook = std::function<void()>;

    // How the engine reads script files.
    struct FileOperationDelegate {
        std::function<void(const std::string& path,
                           const std::function<void(const unsigned char* bytes, unsigned long length)>& readCallback)>
            onGetDataFromFile;
        std::function<std::string(const std::string& path)> onGetStringFromFile;
        std::function<bool(const std::string& path)> onCheckFileExist;
        std::function<std::string(const std::string& path)> onGetFullPath;

        bool isValid() const
        {
            return onGetDataFromFile && onGetStringFromFile && onCheckFileExist && onGetFullPath;
        }
    };

    using ExceptionCallback = std::function<void(const char* location, const char* message, const char* stack)>;

    struct ExceptionInfo {
        std::string location;
        std::string message;
        std::string stack;
        std::string filePath;
        uint32_t lineno = 0;
    };

    static ScriptEngine* getInstance();
    static void destroyInstance();

    bool init();
    void cleanup();
    // init, then the register callbacks in order until one returns false.
    bool start();

    // Every list runs once and is emptied: each start needs its callbacks and hooks added again.
    void addRegisterCallback(RegisterCallback cb);
    void addBeforeInitHook(const Hook& hook);
    void addAfterInitHook(const Hook& hook);
    void addBeforeCleanupHook(const Hook& hook);
    void addAfterCleanupHook(const Hook& hook);

    // A negative length means a zero-terminated script; otherwise every byte counts, NUL bytes
    // included. The text must be UTF-8: a script with an invalid sequence is refused whole, with a
    // line naming the file, line and byte (nothing runs and the result is false), rather than run
    // with replacement characters. fileName may be null.
    bool evalString(const char* script, ssize_t length = -1, Value* ret = nullptr, const char* fileName = nullptr);
    bool runScript(const std::string& path, Value* ret = nullptr);
    // As evalString, for script that native code runs on behalf of a running script: what the script
    // throws (its syntax error too) is not reported but left in *exception, for the native call to
    // throw on into its caller. Null there when the script ran or failed without throwing.
    bool evalStringForCaller(const std::string& script, const char* fileName, JSValueRef* exception);

    void setFileOperationDelegate(const FileOperationDelegate& delegate);
    const FileOperationDelegate& getFileOperationDelegate() const { return _fileOperationDelegate; }
    void setExceptionCallback(const ExceptionCallback& cb);

    // No reference added.
    Object* getGlobalObject() const { return _globalObj; }
    JSContextRef _getContext() const { return _cx; }

    // A full collection (synchronous where the machine offers one), then the deferred tasks.
    void garbageCollect();
    // The collector takes any word on this thread's stack that looks like a script object for a
    // reference to it, in frames yet to be called too, where words left by calls that have returned
    // may linger (a script object just unrooted, in a register some callee saved). Zeroing 16 KB
    // below the caller first lets a collection from there take what nothing refers to any more.
    [[gnu::noinline]] static void clearStackBelowCaller();
    // Hands the collector the native memory counted since the last report (qf::NativeMemory), once
    // it is worth a report; the collector may collect before this returns. Called where native code
    // returns to script, never from a finalizer.
    void reportNativeMemory()
    {
        if (qf::NativeMemory::hasAllocated(kNativeMemoryReportBytes)) {
            reportCountedNativeMemory();
        }
    }
    bool isGarbageCollecting() const { return _isGarbageCollecting; }
    void _setGarbageCollecting(bool isGarbageCollecting);
    bool isValid() const { return _isValid; }
    bool isInCleanup() const { return _isInCleanup; }
    uint32_t getVMId() const { return _vmId; }
    std::chrono::steady_clock::time_point getStartTime() const { return _startTime; }

    // Work that must not run inside a finalizer (it would call into the machine) is queued here
    // and run where the machine is safe to enter: after each outermost evalString, after
    // garbageCollect, and in cleanup while the context still exists. Tasks queued while the
    // context is being released are dropped unrun with it.
    void addDeferredTask(const Hook& task);
    void runDeferredTasks();

    // Whether a running script looks for stop requests, every few milliseconds of script time
    // (no time limit is put on scripts). Off by default: while it is on, the machine arms a timer
    // at every entry from native code into script, which makes such a call several times dearer.
    // Read when the machine starts (main thread). hasStopChecks: on, and the library can do it.
    static void setStopChecks(bool enabled);
    static bool hasStopChecks();
    // Asks the machine to stop the script that runs now (when stop checks are on), and lets no
    // script start until the request is cancelled: a script never returning must not keep the game
    // from ending. Safe from a signal handler and from any thread.
    static void requestTermination();
    static void cancelTermination();
    static bool isTerminationRequested() { return s_terminationRequested.load(); }

    // The calls from native code into script (ScriptEntry), readable from any thread: how many run
    // now, nested ones included, and a number that changes whenever an outermost one begins. Tells
    // a script that does not return from the engine's own slow work.
    struct ScriptActivity {
        uint32_t depth = 0;
        uint32_t outermostCall = 0;
    };
    static ScriptActivity getScriptActivity();

    // Nothing to clear on this machine; bindings call it after each class registration.
    void clearException() {}
    // The exception report: prints it, calls the exception callback and the script's __errorHandler.
    void _clearException(JSValueRef exception);

private:
    // Native memory is reported in amounts of at least this much. The machine ignores a report of 256
    // bytes or less outright; fewer, larger reports also take its lock less often.
    static constexpr size_t kNativeMemoryReportBytes = 16 * 1024;
    static std::atomic<bool> s_terminationRequested;
    static_assert(std::atomic<bool>::is_always_lock_free, "the stop request is made from signal handlers");

    ScriptEngine() = default;
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    static void runHooks(std::vector<Hook>* hooks);
    void reportCountedNativeMemory();
    // evalString; an exception goes to *uncaught when that is given, else it is reported.
    bool evaluate(const char* script, ssize_t length, Value* ret, const char* fileName, JSValueRef* uncaught);
    bool createContext();
    void installConsole();
    void resetConsole();
    void installGlobalFunctions();
    void installPrivateDataHolderClass();
    void _formatException(JSValueRef exception, ExceptionInfo* info);
    void callErrorHandler(const ExceptionInfo& info);

    std::chrono::steady_clock::time_point _startTime;
    std::vector<RegisterCallback> _registerCallbacks;
    std::vector<Hook> _beforeInitHooks;
    std::vector<Hook> _afterInitHooks;
    std::vector<Hook> _beforeCleanupHooks;
    std::vector<Hook> _afterCleanupHooks;
    std::vector<Hook> _deferredTasks;
    JSGlobalContextRef _cx = nullptr;
    Object* _globalObj = nullptr;
    FileOperationDelegate _fileOperationDelegate;
    ExceptionCallback _exceptionCallback;
    uint32_t _vmId = 0;
    uint32_t _evalDepth = 0;
    bool _isGarbageCollecting = false;
    bool _isValid = false;
    bool _isInCleanup = false;
    bool _isErrorHandleWorking = false;
};

// Marks one call from native code into script, from construction to destruction, for
// ScriptEngine::getScriptActivity. Main thread.
class ScriptEntry {
public:
    ScriptEntry();
    ~ScriptEntry();
    ScriptEntry(const ScriptEntry&) = delete;
    ScriptEntry& operator=(const ScriptEntry&) = delete;
};

// A scope placed around entry points from native code; nothing to do on this machine.
class AutoHandleScope {
public:
    AutoHandleScope() = default;
    ~AutoHandleScope() = default;
    AutoHandleScope(const AutoHandleScope&) = delete;
    AutoHandleScope& operator=(const AutoHandleScope&) = delete;
};

} // namespace se
