#include "scripting/script-engine/ScriptEngine.h"

#include "core/base/Log.h"
#include "core/base/NativeMemory.h"
#include "core/base/StringUtils.h"
#include "core/files/AssetLoad.h"
#include "scripting/script-engine/Builtins.h"
#include "scripting/script-engine/Class.h"
#include "scripting/script-engine/Internal.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ValueEncoding.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

// Exported by the library without a public header (its private JSBasePrivate.h declares it).
extern "C" void JSReportExtraMemoryCost(JSContextRef ctx, size_t size);

#ifdef QF_HAVE_SYNCHRONOUS_GC
// Exported by the library without a public header; JSGarbageCollect only schedules a collection.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
#endif
#ifdef QF_HAVE_EXECUTION_TIME_LIMIT
// Exported by the library without a public header: after each period of script time the machine
// asks the callback whether to end the running script.
extern "C" void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                    bool (*callback)(JSContextRef ctx, void* context),
                                                    void* context);
#endif

// Exported by the library without a public header (its private JSContextRefPrivate.h declares it):
// the function is called with (promise, reason) for each promise still rejected without a handler
// once the machine has run the jobs queued by the outermost call into script.
extern "C" void JSGlobalContextSetUnhandledRejectionCallback(JSGlobalContextRef ctx, JSObjectRef function,
                                                             JSValueRef* exception);

// Exported by the library's own WTF, without a public header (WebKitGTK shares this library).
namespace WTF {
void initializeMainThread();
}

namespace se {

namespace {

ScriptEngine* s_instance = nullptr;

// The last machine's number. Numbers are never reused, also across engine instances: what remembers
// a machine by its number (hooks registered once per machine, objects made in it) must never take a
// later one for it.
uint32_t s_lastVMId = 0;

const char* const kQuickScriptsMarker = "/temp/quick-scripts/";

bool s_stopChecks = false;

// Written on the main thread, read by the shell's watchdog thread.
std::atomic<uint32_t> s_scriptDepth{0};
std::atomic<uint32_t> s_outermostScriptCall{0};

#ifdef QF_HAVE_EXECUTION_TIME_LIMIT
// Seconds of script time between two looks at the stop request.
constexpr double kTerminationCheckPeriod = 0.05;

bool shouldTerminate(JSContextRef cx, void*);

void watchForTermination(JSContextRef cx)
{
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(cx), kTerminationCheckPeriod, shouldTerminate, nullptr);
}

// The machine calls this once per period and then forgets it: set it up again for the next one,
// so that it keeps looking for as long as the script runs.
bool shouldTerminate(JSContextRef cx, void*)
{
    watchForTermination(cx);
    return ScriptEngine::isTerminationRequested();
}
#endif

// Scripts cannot make holders: only the engine attaches them.
JSObjectRef privateDataHolderConstructor(JSContextRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return nullptr;
}

using internal::quietProperty;
using internal::quietText;

// What the report of an unhandled rejection adds to the reason's text.
const char* const kUnhandledRejectionPrefix = "Uncaught (in promise) ";
// Unhandled rejections of one outermost call into script that reach __errorHandler; later ones are
// only logged. The machine reports the rejections an __errorHandler leaves within the same call as
// the one it was called for: a handler that rejects a promise of its own every time would otherwise
// be called forever.
constexpr uint32_t kMaxRejectionsToHandlerPerCall = 100;

// How the exception report being made differs from that of an uncaught exception.
struct ReportKind {
    const char* messagePrefix = "";
    bool toErrorHandler = true;
};
ReportKind s_reportKind;

// The outermost call whose unhandled rejections are being counted, and how many it had.
uint32_t s_rejectionsCall = 0;
uint32_t s_rejectionsInCall = 0;

// A promise rejected with nobody to handle it, reported as an uncaught exception is, once: the
// machine calls this for each promise still rejected without a handler once it has run the jobs
// the outermost call into script queued.
JSValueRef reportUnhandledRejection(JSContextRef cx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                    const JSValueRef arguments[], JSValueRef*)
{
    // The jobs a stopped script or a machine being torn down leaves behind report nothing.
    if (!s_instance || argumentCount < 2 || !s_instance->isValid() || s_instance->isInCleanup()
        || ScriptEngine::isTerminationRequested()) {
        return JSValueMakeUndefined(cx);
    }
    const uint32_t call = ScriptEngine::getScriptActivity().outermostCall;
    if (call != s_rejectionsCall) {
        s_rejectionsCall = call;
        s_rejectionsInCall = 0;
    }
    ++s_rejectionsInCall;
    const ReportKind saved = s_reportKind;
    s_reportKind = ReportKind{kUnhandledRejectionPrefix, s_rejectionsInCall <= kMaxRejectionsToHandlerPerCall};
    s_instance->_clearException(arguments[1]);
    s_reportKind = saved;
    if (s_rejectionsInCall == kMaxRejectionsToHandlerPerCall + 1) {
        qf::log("ERROR: __errorHandler is not called for the unhandled rejections past the first %u of one call into "
                "script; they are only logged",
                kMaxRejectionsToHandlerPerCall);
    }
    return JSValueMakeUndefined(cx);
}

void watchForUnhandledRejections(JSGlobalContextRef cx)
{
    JSObjectRef callback = JSObjectMakeFunctionWithCallback(cx, nullptr, reportUnhandledRejection);
    JSValueRef exception = nullptr;
    if (callback) {
        JSGlobalContextSetUnhandledRejectionCallback(cx, callback, &exception);
    }
    if (!callback || exception) {
        qf::log("ScriptEngine: unhandled promise rejections cannot be watched; they are not reported");
    }
}

// The script text as the machine's UTF-16, every byte of it (NUL bytes included). Null, with a line
// that names the file and the place, when the text is not valid UTF-8: nothing of it runs then.
JSStringRef createScriptText(const char* script, size_t length, const std::string& fileName)
{
    // No UTF-8 sequence gives more UTF-16 units than it has bytes.
    std::u16string text(length, u'\0');
    const auto* begin = reinterpret_cast<const qf::UTF8*>(script);
    const qf::UTF8* source = begin;
    qf::UTF16* target = &text[0];
    const qf::ConversionResult result =
        qf::ConvertUTF8toUTF16(&source, begin + length, &target, &text[0] + text.size(), qf::strictConversion);
    if (result != qf::conversionOK) {
        const qf::StringUtils::TextPosition position =
            qf::StringUtils::positionInText(std::string_view(script, length), static_cast<size_t>(source - begin));
        qf::log("ScriptEngine::evalString: %s is not valid UTF-8 at line %zu, byte %zu; nothing of it is run",
                fileName.c_str(), position.line, position.byte);
        return nullptr;
    }
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text.data()),
                                        static_cast<size_t>(target - &text[0]));
}

} // namespace

void ScriptEngine::clearStackBelowCaller()
{
    char area[16 * 1024];
    explicit_bzero(area, sizeof area);
}

std::atomic<bool> ScriptEngine::s_terminationRequested{false};

ScriptEngine* ScriptEngine::getInstance()
{
    if (!s_instance) {
        s_instance = new ScriptEngine();
    }
    return s_instance;
}

void ScriptEngine::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

ScriptEngine::~ScriptEngine()
{
    cleanup();
}

void ScriptEngine::runHooks(std::vector<Hook>* hooks)
{
    std::vector<Hook> running = std::move(*hooks);
    hooks->clear();
    for (const Hook& hook : running) {
        hook();
    }
}

bool ScriptEngine::createContext()
{
    // The machine puts its timers (collections, sweeping, FinalizationRegistry clean-up) on its
    // thread's run loop, made with the first machine. Only on the thread WTF knows as the main one is
    // that run loop GLib's default context, which the game's run loop runs every pass (and WebKit,
    // which later takes it as its main run loop, hears from its web processes through it); on any
    // other it gets a context of its own that nobody runs. So WTF learns the main thread first.
    WTF::initializeMainThread();
    _cx = JSGlobalContextCreate(nullptr);
    if (!_cx) {
        return false;
    }
    JSStringRef name = JSStringCreateWithUTF8CString("Quillfen JSB");
    JSGlobalContextSetName(_cx, name);
    JSStringRelease(name);
#ifdef QF_HAVE_EXECUTION_TIME_LIMIT
    if (s_stopChecks) {
        watchForTermination(_cx);
    }
#endif

    // The machine keeps the callback alive with its global object.
    watchForUnhandledRejections(_cx);

    NativePtrToObjectMap::init();
    NonRefNativePtrCreatedByCtorMap::init();
    internal::verifyValueEncoding(_cx);
    internal::setScriptContext(_cx);
    Class::setContext(_cx);
    Object::setContext(_cx);

    JSObjectRef globalObj = JSContextGetGlobalObject(_cx);
    if (!globalObj) {
        internal::setScriptContext(nullptr);
        Class::setContext(nullptr);
        Object::setContext(nullptr);
        NativePtrToObjectMap::destroy();
        NonRefNativePtrCreatedByCtorMap::destroy();
        JSGlobalContextRelease(_cx);
        _cx = nullptr;
        return false;
    }
    _globalObj = Object::_createJSObject(nullptr, globalObj);
    _globalObj->root();
    return true;
}

bool ScriptEngine::init()
{
    cleanup();
    qf::log("Initializing JavaScriptCore ");
    _vmId = ++s_lastVMId;
    runHooks(&_beforeInitHooks);
    if (!createContext()) {
        return false;
    }
    // First, while the global object is as the machine made it.
    builtins::take(_cx);
    _globalObj->setProperty("window", Value(_globalObj));
    installConsole();
    _globalObj->setProperty("scriptEngineType", Value("JavaScriptCore"));
    installGlobalFunctions();
    installPrivateDataHolderClass();
    _isValid = true;
    // Before any game script: the book is made from the built-ins as they are now.
    tiebook::make();
    runHooks(&_afterInitHooks);
    return true;
}

void ScriptEngine::installPrivateDataHolderClass()
{
    Class* holderClass = Class::create("__QFPrivateData", _globalObj, nullptr, privateDataHolderConstructor);
    holderClass->defineFinalizeFunction(internal::privateDataHolderFinalize);
    holderClass->install();
    internal::setPrivateDataHolderClass(_cx, holderClass);
}

bool ScriptEngine::start()
{
    if (!init()) {
        return false;
    }
    _startTime = std::chrono::steady_clock::now();
    std::vector<RegisterCallback> callbacks = std::move(_registerCallbacks);
    _registerCallbacks.clear();
    bool ok = false;
    for (RegisterCallback callback : callbacks) {
        ok = callback(_globalObj);
        if (!ok) {
            break;
        }
    }
    return ok;
}

void ScriptEngine::cleanup()
{
    if (!_isValid) {
        return;
    }
    qf::log("ScriptEngine::cleanup begin ...");
    _isInCleanup = true;
    runHooks(&_beforeCleanupHooks);
    tiebook::drop();
    builtins::release();

    _globalObj->decRef();
    _globalObj = nullptr;

    Object::cleanup();
    Class::cleanup();
    internal::setPrivateDataHolderClass(_cx, nullptr);
    garbageCollect();
    resetConsole();

    JSGlobalContextRelease(_cx);
    _cx = nullptr;
    internal::setScriptContext(nullptr);
    Class::setContext(nullptr);
    _isValid = false;
    _registerCallbacks.clear();
    // Finalizers run by the release may have queued work for a machine that no longer exists.
    _deferredTasks.clear();

    runHooks(&_afterCleanupHooks);
    _isInCleanup = false;
    NativePtrToObjectMap::destroy();
    NonRefNativePtrCreatedByCtorMap::destroy();
    qf::log("ScriptEngine::cleanup end ...");
}

void ScriptEngine::addRegisterCallback(RegisterCallback cb)
{
    _registerCallbacks.push_back(cb);
}

void ScriptEngine::addBeforeInitHook(const Hook& hook)
{
    _beforeInitHooks.push_back(hook);
}

void ScriptEngine::addAfterInitHook(const Hook& hook)
{
    _afterInitHooks.push_back(hook);
}

void ScriptEngine::addBeforeCleanupHook(const Hook& hook)
{
    _beforeCleanupHooks.push_back(hook);
}

void ScriptEngine::addAfterCleanupHook(const Hook& hook)
{
    _afterCleanupHooks.push_back(hook);
}

bool ScriptEngine::evalString(const char* script, ssize_t length, Value* ret, const char* fileName)
{
    return evaluate(script, length, ret, fileName, nullptr);
}

bool ScriptEngine::evalStringForCaller(const std::string& script, const char* fileName, JSValueRef* exception)
{
    *exception = nullptr;
    return evaluate(script.data(), static_cast<ssize_t>(script.size()), nullptr, fileName, exception);
}

bool ScriptEngine::evaluate(const char* script, ssize_t length, Value* ret, const char* fileName,
                            JSValueRef* uncaught)
{
    if (!script) {
        return false;
    }
    const std::string name = fileName ? fileName : "(no filename)";
    if (!_cx) {
        qf::log("ScriptEngine::evalString: the script engine is not running, %s is not evaluated", name.c_str());
        return false;
    }
    if (isTerminationRequested()) {
        qf::log("ScriptEngine::evalString: the game is being stopped, %s is not evaluated", name.c_str());
        return false;
    }
    if (length < 0) {
        length = static_cast<ssize_t>(std::strlen(script));
    }
    std::string sourceName = name;
    const size_t marker = name.find(kQuickScriptsMarker);
    if (marker != std::string::npos) {
        sourceName = name.substr(marker + std::strlen(kQuickScriptsMarker));
    }

    JSStringRef jsScript = createScriptText(script, static_cast<size_t>(length), name);
    if (!jsScript) {
        return false;
    }
    JSStringRef jsSourceName = JSStringCreateWithUTF8CString(sourceName.c_str());
    ++_evalDepth;
    bool ok = false;
    JSValueRef exception = nullptr;
    if (!JSCheckScriptSyntax(_cx, jsScript, jsSourceName, 1, &exception)) {
        if (!exception) {
            qf::log("Unknown syntax error parsing file %s", name.c_str());
        }
    } else {
        const ScriptEntry entry;
        JSValueRef result = JSEvaluateScript(_cx, jsScript, nullptr, jsSourceName, 1, &exception);
        if (!exception) {
            ok = true;
            if (ret && result) {
                internal::jsToSeValue(_cx, result, ret);
            }
        }
    }
    if (exception && isTerminationRequested()) {
        qf::log("ScriptEngine::evalString: %s did not return; it was stopped", name.c_str());
    } else if (exception && uncaught) {
        *uncaught = exception;
    } else if (exception) {
        _clearException(exception);
    }
    JSStringRelease(jsScript);
    JSStringRelease(jsSourceName);
    if (--_evalDepth == 0) {
        runDeferredTasks();
    }
    return ok;
}

bool ScriptEngine::runScript(const std::string& path, Value* ret)
{
    if (!_fileOperationDelegate.onGetStringFromFile) {
        qf::log("ScriptEngine::runScript script %s, no file operation delegate is set", path.c_str());
        return false;
    }
    const std::string script = _fileOperationDelegate.onGetStringFromFile(path);
    if (script.empty()) {
        // A compiled script that does not decrypt has said so; a plain one says here why it gave nothing.
        const std::string fullPath =
            _fileOperationDelegate.onGetFullPath ? _fileOperationDelegate.onGetFullPath(path) : "";
        const bool compiled = fullPath.size() > path.size() && fullPath.compare(fullPath.size() - 4, 4, ".jsc") == 0;
        qf::log("ScriptEngine::runScript script %s, buffer is empty!%s", path.c_str(),
                compiled ? "" : (" (" + qf::describeReadFailure(path) + ")").c_str());
        return false;
    }
    return evalString(script.c_str(), static_cast<ssize_t>(script.length()), ret, path.c_str());
}

void ScriptEngine::setFileOperationDelegate(const FileOperationDelegate& delegate)
{
    _fileOperationDelegate = delegate;
}

void ScriptEngine::setExceptionCallback(const ExceptionCallback& cb)
{
    _exceptionCallback = cb;
}

void ScriptEngine::garbageCollect()
{
    if (!_cx) {
        return;
    }
#ifdef QF_HAVE_SYNCHRONOUS_GC
    clearStackBelowCaller();
    JSSynchronousGarbageCollectForDebugging(_cx);
#else
    JSGarbageCollect(_cx);
#endif
    runDeferredTasks();
}

// How the machine weighs a report (JavaScriptCore 2.50, Heap::deprecatedReportExtraMemory): the bytes
// count as allocated in the current collection cycle, as bytes of new script objects do, and a
// collection is requested as soon as the cycle's allocation passes what the heap allows (about three
// times the heap's size after the last full collection, 1 MB at least); the request may run the
// collection inside the report. The reported bytes also count towards the heap's size, which makes
// the next collection a full one sooner. They are forgotten when a full collection starts and are
// never weighed as alive afterwards: only a steady allocation rate keeps collections coming, which
// is why every allocation is reported and a native object's later growth too.
void ScriptEngine::reportCountedNativeMemory()
{
    if (!_cx || _isGarbageCollecting || _isInCleanup) {
        return;
    }
    if (const size_t bytes = qf::NativeMemory::takeAllocated(kNativeMemoryReportBytes)) {
        JSReportExtraMemoryCost(_cx, bytes);
    }
}

void ScriptEngine::_setGarbageCollecting(bool isGarbageCollecting)
{
    _isGarbageCollecting = isGarbageCollecting;
}

void ScriptEngine::addDeferredTask(const Hook& task)
{
    _deferredTasks.push_back(task);
}

void ScriptEngine::runDeferredTasks()
{
    if (_isGarbageCollecting) {
        return;
    }
    // Tasks may queue further tasks; those run in the same pass.
    while (!_deferredTasks.empty()) {
        std::vector<Hook> tasks = std::move(_deferredTasks);
        _deferredTasks.clear();
        for (const Hook& task : tasks) {
            task();
        }
    }
}

void ScriptEngine::setStopChecks(bool enabled)
{
    s_stopChecks = enabled;
}

bool ScriptEngine::hasStopChecks()
{
#ifdef QF_HAVE_EXECUTION_TIME_LIMIT
    return s_stopChecks;
#else
    return false;
#endif
}

void ScriptEngine::requestTermination()
{
    s_terminationRequested.store(true);
}

void ScriptEngine::cancelTermination()
{
    s_terminationRequested.store(false);
}

ScriptEngine::ScriptActivity ScriptEngine::getScriptActivity()
{
    ScriptActivity activity;
    activity.depth = s_scriptDepth.load(std::memory_order_relaxed);
    activity.outermostCall = s_outermostScriptCall.load(std::memory_order_relaxed);
    return activity;
}

ScriptEntry::ScriptEntry()
{
    if (s_scriptDepth.fetch_add(1, std::memory_order_relaxed) == 0) {
        s_outermostScriptCall.fetch_add(1, std::memory_order_relaxed);
    }
}

ScriptEntry::~ScriptEntry()
{
    s_scriptDepth.fetch_sub(1, std::memory_order_relaxed);
}

void ScriptEngine::_formatException(JSValueRef exception, ExceptionInfo* info)
{
    info->message = quietText(_cx, exception);
    if (!JSValueIsObject(_cx, exception)) {
        return;
    }
    JSObjectRef obj = JSValueToObject(_cx, exception, nullptr);
    if (JSValueRef stack = quietProperty(_cx, obj, "stack")) {
        if (JSValueIsString(_cx, stack)) {
            info->stack = quietText(_cx, stack);
        }
    }
    // This machine keeps line, column and sourceURL of its own errors non-enumerable: read them by
    // name rather than by walking the enumerable keys.
    std::string lineText;
    std::string columnText;
    std::string sourceText;
    if (JSValueRef line = quietProperty(_cx, obj, "line")) {
        lineText = quietText(_cx, line);
        JSValueRef ignored = nullptr;
        const double number = JSValueToNumber(_cx, line, &ignored);
        info->lineno = number > 0 ? Value(number).toUint32() : 0;
    }
    if (JSValueRef column = quietProperty(_cx, obj, "column")) {
        columnText = quietText(_cx, column);
    }
    if (JSValueRef sourceURL = quietProperty(_cx, obj, "sourceURL")) {
        sourceText = quietText(_cx, sourceURL);
        info->filePath = sourceText;
    }
    info->location = sourceText + ":" + lineText + ":" + columnText;
}

void ScriptEngine::_clearException(JSValueRef exception)
{
    if (!exception || !_cx) {
        return;
    }
    ExceptionInfo info;
    _formatException(exception, &info);
    info.message = s_reportKind.messagePrefix + info.message;
    if (info.message.empty()) {
        return;
    }
    std::string text = info.message + ", location: " + info.location;
    if (!info.stack.empty()) {
        text += "\nSTACK:\n" + info.stack;
    }
    qf::log("ERROR: %s", text.c_str());

    if (_exceptionCallback) {
        _exceptionCallback(info.location.c_str(), info.message.c_str(), info.stack.c_str());
    }
    if (!s_reportKind.toErrorHandler) {
        return;
    }
    if (_isErrorHandleWorking) {
        qf::log("ERROR: __errorHandler has exception");
        return;
    }
    // The handler's own exceptions are reported as uncaught ones.
    const ReportKind saved = s_reportKind;
    s_reportKind = ReportKind{};
    _isErrorHandleWorking = true;
    callErrorHandler(info);
    _isErrorHandleWorking = false;
    s_reportKind = saved;
}

void ScriptEngine::callErrorHandler(const ExceptionInfo& info)
{
    if (!_globalObj) {
        return;
    }
    Value handler;
    if (!_globalObj->getProperty("__errorHandler", &handler) || !handler.isObject()
        || !handler.toObject()->isFunction()) {
        return;
    }
    ValueArray args;
    args.reserve(4);
    args.emplace_back(info.filePath);
    args.emplace_back(info.lineno);
    args.emplace_back(info.message);
    args.emplace_back(info.stack);
    handler.toObject()->call(args, _globalObj);
}

} // namespace se
