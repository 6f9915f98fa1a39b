#include "scripting/script-engine/ScriptLoader.h"

#include "core/base/Data.h"
#include "core/base/Log.h"
#include "core/base/Xxtea.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "core/files/ZipFile.h"
#include "platform/ios/MainBundle.h"
#include "scripting/script-engine/Internal.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ScriptErrorReport.h"
#include "scripting/script-engine/ScriptOwnScope.h"

#include <sys/types.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace {

const char* const kByteCodeExtension = ".jsc";
const char* const kZippedScriptEntry = "encrypt.js";

std::string& scriptKey()
{
    static std::string key;
    return key;
}

se::ScriptEngine::FileOperationDelegate& fileOperationDelegate()
{
    static se::ScriptEngine::FileOperationDelegate delegate;
    return delegate;
}

// The path up to its last "." (directories included) with ".jsc"; a path without a "." past its
// first character keeps everything.
std::string byteCodePathOf(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return path + kByteCodeExtension;
    }
    return path.substr(0, dot) + kByteCodeExtension;
}

struct FreeDeleter {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using MallocBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

// The file a script path reads: the first place in the search paths holding the script or its
// encrypted twin, the twin first within one place.
struct ScriptFile {
    std::string fullPath; // "" when neither is found
    bool encrypted = false;
    std::string byteCodePath;
};

ScriptFile locateScript(const std::string& path)
{
    ScriptFile file;
    file.byteCodePath = byteCodePathOf(path);
    size_t found = 0;
    file.fullPath = qf::FileUtils::getInstance()->fullPathForFirstFound({file.byteCodePath, path}, &found);
    file.encrypted = !file.fullPath.empty() && found == 0;
    return file;
}

// The script inside a ".jsc" file: its decrypted bytes, or the entry "encrypt.js" when those bytes
// are a zip archive. False (with the message printed) when it cannot be had.
bool readByteCodeScript(const ScriptFile& file, std::string* script)
{
    const qf::Data bytes = qf::FileUtils::getInstance()->getDataFromFile(file.fullPath);
    const std::string& key = scriptKey();
    unsigned int plainLength = 0;
    MallocBuffer plain;
    if (static_cast<unsigned long long>(bytes.getSize()) <= UINT_MAX) {
        plain.reset(xxtea_decrypt(bytes.getBytes(), static_cast<unsigned int>(bytes.getSize()),
                                  reinterpret_cast<const unsigned char*>(key.data()),
                                  static_cast<unsigned int>(key.size()), &plainLength));
    }
    if (!plain) {
        QF_SCRIPT_ERROR("Can't decrypt code for %s\n", file.byteCodePath.c_str());
        return false;
    }

    // Most encrypted scripts are plain text, which is no archive: that needs no word.
    const std::unique_ptr<qf::ZipFile> archive(qf::ZipFile::createWithBufferIfArchive(plain.get(), plainLength));
    if (!archive) {
        script->assign(reinterpret_cast<const char*>(plain.get()), plainLength);
        return true;
    }
    ssize_t entrySize = 0;
    const MallocBuffer entry(archive->getFileData(kZippedScriptEntry, &entrySize));
    if (!entry) {
        QF_SCRIPT_ERROR("Can't decrypt code for %s\n", file.byteCodePath.c_str());
        return false;
    }
    script->assign(reinterpret_cast<const char*>(entry.get()), static_cast<size_t>(entrySize));
    return true;
}

// The script's text; false when it cannot be read (not found, unreadable, or not decrypted, which
// says so). An empty file is read as empty.
bool readScript(const ScriptFile& file, std::string* script)
{
    script->clear();
    if (file.fullPath.empty()) {
        return false;
    }
    if (file.encrypted) {
        return readByteCodeScript(file, script);
    }
    qf::ResizableBufferAdapter<std::string> buffer(script);
    return qf::FileUtils::getInstance()->getContents(file.fullPath, &buffer) == qf::FileUtils::Status::OK;
}

void getDataFromFile(const std::string& path,
                     const std::function<void(const unsigned char* bytes, unsigned long length)>& readCallback)
{
    const ScriptFile file = locateScript(path);
    if (!file.encrypted) {
        const qf::Data data = qf::FileUtils::getInstance()->getDataFromFile(file.fullPath.empty() ? path : file.fullPath);
        readCallback(data.getBytes(), static_cast<unsigned long>(data.getSize()));
        return;
    }
    std::string script;
    if (readByteCodeScript(file, &script)) {
        readCallback(reinterpret_cast<const unsigned char*>(script.data()), script.size());
    }
}

std::string getStringFromFile(const std::string& path)
{
    std::string script;
    readScript(locateScript(path), &script);
    return script;
}

std::string getFullPath(const std::string& path)
{
    return locateScript(path).fullPath;
}

bool checkFileExist(const std::string& path)
{
    return qf::FileUtils::getInstance()->isFileExist(path);
}

bool hasParentComponent(const std::string& path)
{
    for (const auto& component : std::filesystem::path(path)) {
        if (component == "..") {
            return true;
        }
    }
    return false;
}

// Whether path, once its "." and ".." components are folded, lies inside root.
bool isInside(const std::filesystem::path& path, const std::string& root)
{
    if (root.empty()) {
        return false;
    }
    const std::filesystem::path normalRoot = std::filesystem::path(root).lexically_normal();
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(normalRoot);
    return !relative.empty() && *relative.begin() != "..";
}

// An absolute path, or one that climbs with "..", may only end in the bundle or the writable area.
// A path that resolves to no file is left to the ordinary run, which reports it missing.
bool isAllowedScriptPath(const std::string& path)
{
    if (!hasParentComponent(path) && (path.empty() || path.front() != '/')) {
        return true;
    }
    const std::string fullPath = getFullPath(path);
    if (fullPath.empty()) {
        return true;
    }
    return isInside(fullPath, qf::MainBundle::bundlePath())
        || isInside(fullPath, qf::FileUtils::getInstance()->getWritablePath());
}

// What require is running now, outermost first: the full path of each file and the path it was
// asked for by.
struct LoadingModule {
    std::string fullPath;
    std::string path;
};

std::vector<LoadingModule>& loadingModules()
{
    static std::vector<LoadingModule> modules;
    return modules;
}

// The scripts run in the script machine machineId, by the names they were run under and by the
// files they read: a machine of another id has run none.
struct RunScripts {
    uint32_t machineId = 0;
    std::set<std::string> names;
    std::set<std::string> fullPaths;
};

RunScripts& runScripts()
{
    static RunScripts scripts;
    return scripts;
}

// Marks the script as run in the current machine; whether one was run there before under its name
// (as written, "./" and doubled separators aside) or from its file. An update's copy of a module,
// read under the module's name, is a later run of the module.
bool markRun(const std::string& path, const std::string& fullPath)
{
    RunScripts& scripts = runScripts();
    const uint32_t machineId = se::ScriptEngine::getInstance()->getVMId();
    if (scripts.machineId != machineId) {
        scripts.machineId = machineId;
        scripts.names.clear();
        scripts.fullPaths.clear();
    }
    const bool namedBefore = !scripts.names.insert(std::filesystem::path(path).lexically_normal().string()).second;
    const bool readBefore = !scripts.fullPaths.insert(fullPath).second;
    return namedBefore || readBefore;
}

JSValueRef makeError(JSContextRef cx, const std::string& message)
{
    JSStringRef text = JSStringCreateWithUTF8CString(message.c_str());
    const JSValueRef argument = JSValueMakeString(cx, text);
    JSStringRelease(text);
    return JSObjectMakeError(cx, 1, &argument, nullptr);
}

// Logs the refusal and makes it the caller's exception.
JSValueRef refuse(JSContextRef cx, JSValueRef* exception, const std::string& message)
{
    qf::log("%s", message.c_str());
    *exception = makeError(cx, message);
    return JSValueMakeUndefined(cx);
}

std::string cycleText(const std::vector<LoadingModule>& loading, const std::string& fullPath, const std::string& path)
{
    std::string text;
    bool inCycle = false;
    for (const LoadingModule& module : loading) {
        inCycle = inCycle || module.fullPath == fullPath;
        if (inCycle) {
            text += module.path + " -> ";
        }
    }
    return text + path;
}

} // namespace

JSValueRef jsb_require(JSContextRef cx, JSObjectRef /*function*/, JSObjectRef /*thisObject*/, size_t argc,
                       const JSValueRef argv[], JSValueRef* exception)
{
    if (argc < 1 || !JSValueIsString(cx, argv[0])) {
        return refuse(cx, exception, "require: the path of a script file is expected");
    }
    std::string path;
    se::internal::forceConvertJsValueToStdString(cx, argv[0], &path);
    if (!isAllowedScriptPath(path)) {
        return refuse(cx, exception, "require: " + path + " is refused: it leads out of the bundle and the writable path");
    }
    const ScriptFile file = locateScript(path);
    if (file.fullPath.empty()) {
        return refuse(cx, exception, "require: " + path + " cannot be read (" + qf::describeReadFailure(path) + ")");
    }
    std::vector<LoadingModule>& loading = loadingModules();
    for (const LoadingModule& module : loading) {
        if (module.fullPath == file.fullPath) {
            return refuse(cx, exception, "require: " + path + " is already being loaded (" +
                                             cycleText(loading, file.fullPath, path) + "): the cycle is refused");
        }
    }
    std::string script;
    if (!readScript(file, &script)) {
        return refuse(cx, exception, "require: " + path + " gives no script text");
    }

    const bool runBefore = markRun(path, file.fullPath);
    if (script.empty()) {
        return JSValueMakeUndefined(cx); // an empty file runs as a blank one does
    }
    loading.push_back({file.fullPath, path});
    JSValueRef thrown = nullptr;
    const bool ran =
        se::ScriptEngine::getInstance()->evalStringForCaller(runBefore ? inOwnScope(script) : script, path.c_str(), &thrown);
    loading.pop_back();
    if (thrown) {
        *exception = thrown;
    } else if (!ran) {
        return refuse(cx, exception, "require: " + path + " did not run");
    }
    return JSValueMakeUndefined(cx);
}

void jsb_set_xxtea_key(const std::string& key)
{
    scriptKey() = key;
}

void jsb_init_file_operation_delegate()
{
    se::ScriptEngine::FileOperationDelegate& delegate = fileOperationDelegate();
    if (!delegate.isValid()) {
        delegate.onGetDataFromFile = getDataFromFile;
        delegate.onGetStringFromFile = getStringFromFile;
        delegate.onGetFullPath = getFullPath;
        delegate.onCheckFileExist = checkFileExist;
    }
    // A script engine destroyed and made again (its hook was replaced) starts without a delegate.
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->getFileOperationDelegate().isValid()) {
        engine->setFileOperationDelegate(delegate);
    }
}

bool jsb_run_script(const std::string& path)
{
    if (!isAllowedScriptPath(path)) {
        qf::log("jsb_run_script: %s is refused: it leads out of the bundle and the writable path", path.c_str());
        return false;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    const ScriptFile file = locateScript(path);
    std::string script;
    // A file run again runs in a scope of its own, as require runs it; the engine's run reports a
    // file that gives no text.
    if (file.fullPath.empty() || !markRun(path, file.fullPath) || !readScript(file, &script) || script.empty()) {
        return engine->runScript(path, nullptr);
    }
    const std::string own = inOwnScope(script);
    return engine->evalString(own.c_str(), static_cast<ssize_t>(own.size()), nullptr, path.c_str());
}
