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

// The script inside a ".jsc" file: its decrypted bytes, or the entry "encrypt.js" when those bytes
// are a zip archive. False (with the message printed) when it cannot be had.
bool readByteCodeScript(const std::string& byteCodePath, std::string* script)
{
    const qf::Data file = qf::FileUtils::getInstance()->getDataFromFile(byteCodePath);
    const std::string& key = scriptKey();
    unsigned int plainLength = 0;
    MallocBuffer plain;
    if (static_cast<unsigned long long>(file.getSize()) <= UINT_MAX) {
        plain.reset(xxtea_decrypt(file.getBytes(), static_cast<unsigned int>(file.getSize()),
                                  reinterpret_cast<const unsigned char*>(key.data()),
                                  static_cast<unsigned int>(key.size()), &plainLength));
    }
    if (!plain) {
        QF_SCRIPT_ERROR("Can't decrypt code for %s\n", byteCodePath.c_str());
        return false;
    }

    const std::unique_ptr<qf::ZipFile> archive(qf::ZipFile::createWithBuffer(plain.get(), plainLength));
    if (!archive) {
        script->assign(reinterpret_cast<const char*>(plain.get()), plainLength);
        return true;
    }
    ssize_t entrySize = 0;
    const MallocBuffer entry(archive->getFileData(kZippedScriptEntry, &entrySize));
    if (!entry) {
        QF_SCRIPT_ERROR("Can't decrypt code for %s\n", byteCodePath.c_str());
        return false;
    }
    script->assign(reinterpret_cast<const char*>(entry.get()), static_cast<size_t>(entrySize));
    return true;
}

void getDataFromFile(const std::string& path,
                     const std::function<void(const unsigned char* bytes, unsigned long length)>& readCallback)
{
    qf::FileUtils* files = qf::FileUtils::getInstance();
    const std::string byteCodePath = byteCodePathOf(path);
    if (!files->isFileExist(byteCodePath)) {
        const qf::Data data = files->getDataFromFile(path);
        readCallback(data.getBytes(), static_cast<unsigned long>(data.getSize()));
        return;
    }
    std::string script;
    if (readByteCodeScript(byteCodePath, &script)) {
        readCallback(reinterpret_cast<const unsigned char*>(script.data()), script.size());
    }
}

std::string getStringFromFile(const std::string& path)
{
    qf::FileUtils* files = qf::FileUtils::getInstance();
    const std::string byteCodePath = byteCodePathOf(path);
    if (!files->isFileExist(byteCodePath)) {
        return files->getStringFromFile(path);
    }
    std::string script;
    readByteCodeScript(byteCodePath, &script);
    return script;
}

std::string getFullPath(const std::string& path)
{
    qf::FileUtils* files = qf::FileUtils::getInstance();
    const std::string byteCodePath = byteCodePathOf(path);
    return files->fullPathForFilename(files->isFileExist(byteCodePath) ? byteCodePath : path);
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

// The files require has run in the script machine machineId; a machine of another id has run none.
struct RunModules {
    uint32_t machineId = 0;
    std::set<std::string> fullPaths;
};

RunModules& runModules()
{
    static RunModules modules;
    return modules;
}

// Marks the file as run by require in the current machine; whether it had been run there before.
bool markRun(const std::string& fullPath)
{
    RunModules& modules = runModules();
    const uint32_t machineId = se::ScriptEngine::getInstance()->getVMId();
    if (modules.machineId != machineId) {
        modules.machineId = machineId;
        modules.fullPaths.clear();
    }
    return !modules.fullPaths.insert(fullPath).second;
}

// The text of a file run again: inside a block, so that its let, const and class declarations are
// new bindings of this run instead of clashing with the global ones of its first run, while its var
// and function declarations still replace the globals. The block opens on the first line, so line
// numbers stay the file's; a leading "use strict" directive is kept in force before it.
std::string inOwnScope(const std::string& script)
{
    const size_t start = script.find_first_not_of(" \t\r\n");
    const bool strict = start != std::string::npos
        && (script.compare(start, 12, "'use strict'") == 0 || script.compare(start, 12, "\"use strict\"") == 0);
    return std::string(strict ? "'use strict';{" : "{") + script + "\n}";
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
    const std::string fullPath = getFullPath(path);
    if (fullPath.empty()) {
        return refuse(cx, exception, "require: " + path + " cannot be read (" + qf::describeReadFailure(path) + ")");
    }
    std::vector<LoadingModule>& loading = loadingModules();
    for (const LoadingModule& module : loading) {
        if (module.fullPath == fullPath) {
            return refuse(cx, exception, "require: " + path + " is already being loaded (" +
                                             cycleText(loading, fullPath, path) + "): the cycle is refused");
        }
    }
    const std::string script = getStringFromFile(path);
    if (script.empty()) {
        return refuse(cx, exception, "require: " + path + " gives no script text");
    }

    const bool runBefore = markRun(fullPath);
    loading.push_back({fullPath, path});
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
    return se::ScriptEngine::getInstance()->runScript(path, nullptr);
}
