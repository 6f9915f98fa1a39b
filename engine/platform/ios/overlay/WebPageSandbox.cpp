#include "platform/ios/overlay/WebPageSandbox.h"

#include <glib.h>

namespace qf {
namespace overlay {

namespace {

// Where Debian's WebKitGTK runs bubblewrap from.
const char* const kBubblewrap = "/usr/bin/bwrap";

std::string probe()
{
    // The namespaces of WebKit's web processes, over a read-only view of the whole file system.
    const char* const argv[] = {kBubblewrap, "--unshare-uts", "--unshare-pid", "--unshare-net", "--ro-bind", "/",
                                "/", "--", "/bin/true", nullptr};
    gchar* errors = nullptr;
    gint status = 0;
    GError* error = nullptr;
    std::string why;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                      nullptr, &errors, &status, &error)) {
        why = std::string(kBubblewrap) + " cannot run: " + (error ? error->message : "unknown error");
    } else if (!g_spawn_check_wait_status(status, nullptr)) {
        why = errors ? g_strstrip(errors) : "";
        if (why.empty()) {
            why = std::string(kBubblewrap) + " failed";
        }
    }
    g_clear_error(&error);
    g_free(errors);
    return why;
}

} // namespace

const std::string& WebPageSandbox::whyItCannotStart()
{
    static const std::string why = probe();
    return why;
}

} // namespace overlay
} // namespace qf
