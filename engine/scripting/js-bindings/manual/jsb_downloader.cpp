/*
 * Exposes the native Downloader to script as a class whose instances own their native object. A
 * call from script enters through a generated wrapper, and the shared jsb call helpers turn its
 * arguments into C++ values, run the lambda and convert what it returns. The constructor and the
 * task call work as a pair: creating a file task marks the downloader as having work under way,
 * and the hook installed at construction takes that mark back when a task ends. Registration has
 * to run first, because it fills the class pointer that the method bindings look up.
 */
#include "scripting/js-bindings/manual/jsb_downloader.h"

#include "network/Downloader.h"
#include "scripting/js-bindings/frame/BindingCalls.h"
#include "scripting/js-bindings/frame/BindingClass.h"
#include "scripting/js-bindings/frame/BindingModule.h"
#include "scripting/js-bindings/frame/WorkInFlight.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/HelperMacros.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using qf::network::Downloader;
using qf::network::DownloaderHints;
using qf::network::DownloadTask;

namespace jsb {

// A created task becomes a new plain object; a rejected one (already reported to the error
// callback) is null.
template <>
struct ResultConverter<std::shared_ptr<const DownloadTask>> {
    static bool convert(const std::shared_ptr<const DownloadTask>& task, se::Value* out)
    {
        // The empty pointer is caught here because the last line dereferences it. Null still
        // counts as a successful conversion, so the script call returns normally.
        if (!task) {
            out->setNull();
            return true;
        }
        return DownloadTask_to_seval(*task, out);
    }
};

} // namespace jsb

namespace {

using jsb::Site;
using ErrorCallback = jsb::Callback<void(const DownloadTask&, int32_t, int32_t, const std::string&)>;
using ProgressCallback = jsb::Callback<void(const DownloadTask&, int64_t, int64_t, int64_t)>;
using SuccessCallback = jsb::Callback<void(const DownloadTask&)>;

// Both are null until js_register_qf_network_Downloader passes their addresses to registerClass.
// The method bindings below read the class pointer at each call.
se::Class* jsb_qf_network_Downloader_class = nullptr;
se::Object* jsb_qf_network_Downloader_proto = nullptr;

// Expands at the place of use, so the reported line is that of the binding and not of this define.
#define QF_SITE(name) Site{#name, __FILE__, __LINE__}

// () with the default hints, or (hints), whose missing keys keep their defaults; anything else
// (a key holding another type included) makes no downloader.
bool js_qf_network_Downloader_constructor(se::State& s)
{
    const se::ValueArray& args = s.args();
    DownloaderHints hints = Downloader::defaultHints();
    const char* wrongKey = nullptr;
    // No argument keeps the defaults, one is converted over them, and two or more are refused
    // before any is read.
    if (args.size() > 1 || (args.size() == 1 && !seval_to_DownloaderHints(args[0], &hints, &wrongKey))) {
        jsb::ArgumentMismatch mismatch;
        // Details are given for a single argument only; with two or more, the count is the whole
        // complaint. A wrong tempFileNameSuffix is reported as expecting "a string", other keys as
        // expecting "a number". The null test on wrongKey must precede strcmp, which can't take a
        // null pointer.
        if (args.size() == 1) {
            const bool suffix = wrongKey && std::strcmp(wrongKey, "tempFileNameSuffix") == 0;
            mismatch = {1, "downloader hints", wrongKey, true, suffix ? "a string" : "a number"};
        }
        return jsb::reportNoOverload(QF_SITE(js_qf_network_Downloader_constructor), args.size(), mismatch);
    }
    // The nothrow form gives null when memory runs out instead of throwing, hence the test before
    // the hook is set.
    Downloader* downloader = new (std::nothrow) Downloader(hints);
    if (downloader) {
        // Gives back the hold that createDownloadFileTask takes with beginWork. The raw pointer
        // can be captured because the hook is stored in the downloader it points to.
        downloader->onTaskEnded = [downloader](const DownloadTask&) { jsb::endWork(downloader); };
    }
    jsb::bindOwnedByScript(s, downloader);
    return true;
}
SE_BIND_CONSTRUCTOR(js_qf_network_Downloader_constructor, jsb_qf_network_Downloader_class)

// Reached once no task is under way, or when the script machine ends: deleting the downloader
// then stops its transfers (file tasks keep their resume data); no callback follows.
bool js_qf_network_Downloader_finalize(se::State& s)
{
    return jsb::finalizeOwnedByScript<Downloader>(s);
}
SE_BIND_FINALIZER(js_qf_network_Downloader_finalize)

// Anything but a function removes the callback.
bool js_qf_network_Downloader_setOnTaskError(se::State& s)
{
    // The setter passes on whatever function the converted callback holds; an empty one is what
    // clears the earlier callback.
    return jsb::method(s, QF_SITE(js_qf_network_Downloader_setOnTaskError), jsb_qf_network_Downloader_class,
                       +[](Downloader* self, ErrorCallback callback) { self->setOnTaskError(callback.function); });
}
SE_BIND_FUNCTION(js_qf_network_Downloader_setOnTaskError)

bool js_qf_network_Downloader_setOnTaskProgress(se::State& s)
{
    return jsb::method(s, QF_SITE(js_qf_network_Downloader_setOnTaskProgress), jsb_qf_network_Downloader_class,
                       +[](Downloader* self, ProgressCallback callback) { self->setOnTaskProgress(callback.function); });
}
SE_BIND_FUNCTION(js_qf_network_Downloader_setOnTaskProgress)

bool js_qf_network_Downloader_setOnFileTaskSuccess(se::State& s)
{
    return jsb::method(s, QF_SITE(js_qf_network_Downloader_setOnFileTaskSuccess), jsb_qf_network_Downloader_class,
                       +[](Downloader* self, SuccessCallback callback) {
                           self->setOnFileTaskSuccess(callback.function);
                       });
}
SE_BIND_FUNCTION(js_qf_network_Downloader_setOnFileTaskSuccess)

// (url, storagePath [, identifier]). The downloader is kept while the task is under way.
bool js_qf_network_Downloader_createDownloadFileTask(se::State& s)
{
    // The 2 is the number of required arguments. The value after the lambda fills identifier when
    // script passes only url and storagePath.
    return jsb::methodDefaults<2>(
        s, QF_SITE(js_qf_network_Downloader_createDownloadFileTask), jsb_qf_network_Downloader_class,
        +[](Downloader* self, std::string url, std::string storagePath, std::string identifier) {
            std::shared_ptr<const DownloadTask> task = self->createDownloadFileTask(url, storagePath, identifier);
            // The hold is taken for a created task only, so that begin and end stay paired; a
            // rejected task returns null and leaves the downloader free to be collected.
            if (task) {
                jsb::beginWork(self);
            }
            return task;
        },
        std::string());
}
SE_BIND_FUNCTION(js_qf_network_Downloader_createDownloadFileTask)

#undef QF_SITE

const jsb::FunctionEntry kDownloaderFunctions[] = {
    {"setOnTaskError", SE_CALLBACK(js_qf_network_Downloader_setOnTaskError)},
    {"setOnTaskProgress", SE_CALLBACK(js_qf_network_Downloader_setOnTaskProgress)},
    {"createDownloadFileTask", SE_CALLBACK(js_qf_network_Downloader_createDownloadFileTask)},
    {"setOnFileTaskSuccess", SE_CALLBACK(js_qf_network_Downloader_setOnFileTaskSuccess)},
};

bool js_register_qf_network_Downloader(se::Object* ns)
{
    // The class and prototype pointers go in by address so that registerClass can fill them in.
    const jsb::ClassSpec spec{"Downloader",
                              &jsb_qf_network_Downloader_class,
                              &jsb_qf_network_Downloader_proto,
                              nullptr,
                              SE_CALLBACK(js_qf_network_Downloader_constructor),
                              jsb::entries(kDownloaderFunctions),
                              {},
                              {},
                              SE_CALLBACK(js_qf_network_Downloader_finalize),
                              registerBindingClassType<Downloader>,
                              false};
    return jsb::registerClass(ns, spec);
}

const jsb::ClassRegistration kNetworkRegistrations[] = {
    js_register_qf_network_Downloader,
};

} // namespace

bool register_all_network(se::Object* global)
{
    return jsb::registerModule(global, "jsb", kNetworkRegistrations);
}
