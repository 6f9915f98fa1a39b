/*
 * Tells whether bubblewrap can set up the surroundings of a web process by starting a do-nothing
 * program in them. The argument list grows in one pass: a fixed base of namespaces and system
 * folders, then what the display, sound, font, GStreamer, graphics and GTK helpers find through
 * the environment and GLib's user folders. Bubblewrap carries out its mounts in the order given,
 * so the base must come before the binds that lie inside it. The exit status and error output of
 * the run become a reason, empty for success, which is kept for the rest of the program.
 */
#include "platform/ios/overlay/WebPageSandbox.h"

#include "platform/ios/MainBundle.h"

#include <glib.h>

#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <vector>

namespace qf {
namespace overlay {

namespace {

// Where Debian's WebKitGTK runs bubblewrap from, and the folders it was built with.
const char* const kBubblewrap = "/usr/bin/bwrap";
const char* const kWebKitLibraryFolder = "/usr/lib/x86_64-linux-gnu";
const char* const kWebKitProcessFolder = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1";

// Device also lets the device nodes under the path be opened, which the two other kinds do not.
enum class Bind { ReadOnly, ReadWrite, Device };

// The arguments WebKit's launcher gives bubblewrap for a web process, built as the launcher builds
// them: the same folders, devices and files (from the same environment variables), with the same
// options. A path that is missing is skipped by bubblewrap; one it cannot reach (a folder the user
// may not read, a file name under a file) ends it, and with it WebKit's whole program.
class WebProcessSandbox {
public:
    // Options and their operands in one flat list, in the order bubblewrap applies them.
    std::vector<std::string> arguments;

    void add(std::initializer_list<const char*> words) { arguments.insert(arguments.end(), words.begin(), words.end()); }

    // Whether the path exists is left to bubblewrap's "-try" options. For a link /a/link to
    // /a/real this adds a bind of /a/real and then one of /a/link, so both names work inside.
    void bindIfExists(const std::string& path, Bind bind = Bind::ReadOnly)
    {
        if (path.empty()) {
            return;
        }
        const char* option = bind == Bind::Device ? "--dev-bind-try" : bind == Bind::ReadOnly ? "--ro-bind-try" : "--bind-try";
        bindRealPath(path, option);
        // "/etc" is bound whole.
        if (!g_str_has_prefix(path.c_str(), "/etc/")) {
            arguments.insert(arguments.end(), {option, path, path});
        }
    }

    // The real path too, when a link leads there.
    void bindRealPath(const std::string& path, const char* option = "--ro-bind")
    {
        // A path that cannot be resolved sets the error code instead of throwing, and nothing is
        // added. The plain "--ro-bind" default therefore only meets paths that were just found.
        std::error_code failed;
        const std::string real = std::filesystem::canonical(path, failed).string();
        if (!failed && real != path) {
            arguments.insert(arguments.end(), {option, real, real});
        }
    }

    // Every path of a colon-separated list in the variable; false when it is not set.
    bool bindPathVariable(const char* name)
    {
        const char* value = g_getenv(name);
        // Set but empty still counts as set: the split gives no parts, nothing is bound and the
        // answer is true, so a caller does not go on to its fallback variable.
        if (!value) {
            return false;
        }
        gchar** paths = g_strsplit(value, ":", -1);
        for (gchar** path = paths; *path; ++path) {
            bindIfExists(*path);
        }
        g_strfreev(paths);
        return true;
    }
};

std::string inFolder(const char* folder, const char* name)
{
    gchar* path = g_build_filename(folder, name, nullptr);
    std::string result = path;
    g_free(path);
    return result;
}

// Works on the text alone: "/a/b/file" gives "/a/b", and a bare file name gives "", which
// bindIfExists ignores.
std::string parentOf(const char* path)
{
    return std::filesystem::path(path).parent_path().string();
}

// The result belongs to the environment or to the caller, so a fallback built on the spot must
// outlive its use. A variable set to "" gives "", not the fallback.
const char* variableOr(const char* name, const char* fallback)
{
    const char* value = g_getenv(name);
    return value ? value : fallback;
}

void bindDisplay(WebProcessSandbox& sandbox)
{
    const char* display = g_getenv("DISPLAY");
    // Only a display without a host name has its socket file bound: ":1.0" reads the digits up to
    // the dot and gives /tmp/.X11-unix/X1, while "host:0" binds none.
    if (display && display[0] == ':' && g_ascii_isdigit(display[1])) {
        std::string number;
        for (const char* digit = display + 1; g_ascii_isdigit(*digit); ++digit) {
            number += *digit;
        }
        sandbox.bindIfExists("/tmp/.X11-unix/X" + number, Bind::ReadWrite);
    }
    const char* authority = g_getenv("XAUTHORITY");
    sandbox.bindIfExists(authority ? std::string(authority) : inFolder(g_get_home_dir(), ".Xauthority"));
}

void bindSound(WebProcessSandbox& sandbox)
{
    const char* home = g_get_home_dir();
    const char* pulseServer = g_getenv("PULSE_SERVER");
    if (!pulseServer) {
        sandbox.bindIfExists(inFolder(g_get_user_runtime_dir(), "pulse"), Bind::ReadWrite);
    } else if (g_str_has_prefix(pulseServer, "unix:")) {
        // Skips the five characters of "unix:", so "unix:/run/x" binds /run/x. A server named in
        // another form gets no bind here.
        sandbox.bindIfExists(pulseServer + 5, Bind::ReadWrite);
    }
    if (const char* pulseConfig = g_getenv("PULSE_CLIENTCONFIG")) {
        sandbox.bindIfExists(pulseConfig);
    }
    sandbox.bindIfExists(inFolder(g_get_user_config_dir(), "pulse"));
    sandbox.bindIfExists(inFolder(home, ".pulse"));
    sandbox.bindIfExists(inFolder(home, ".asoundrc"));
    sandbox.bindIfExists("/run/pulse", Bind::ReadWrite);
    sandbox.bindIfExists("/dev/snd", Bind::Device);
    sandbox.bindIfExists("/tmp/sndio", Bind::ReadWrite);
    sandbox.bindIfExists("/tmp/sndio-" + std::to_string(getuid()), Bind::ReadWrite);
    sandbox.bindIfExists(inFolder(home, ".sndio"), Bind::ReadWrite);
}

void bindFonts(WebProcessSandbox& sandbox)
{
    const char* config = g_get_user_config_dir();
    const char* home = g_get_home_dir();
    const char* data = g_get_user_data_dir();
    sandbox.bindIfExists(inFolder(config, "fontconfig"));
    sandbox.bindIfExists(inFolder(home, ".fontconfig"));
    // Writable, unlike the other font folders, as fontconfig stores the caches it builds here.
    sandbox.bindIfExists(inFolder(g_get_user_cache_dir(), "fontconfig"), Bind::ReadWrite);
    sandbox.bindIfExists(inFolder(home, ".fonts.conf"));
    sandbox.bindIfExists(inFolder(config, ".fonts.conf.d"));
    sandbox.bindIfExists(inFolder(data, "fonts"));
    sandbox.bindIfExists(inFolder(home, ".fonts"));
    for (const char* const* folder = g_get_system_data_dirs(); folder && *folder; ++folder) {
        sandbox.bindIfExists(inFolder(*folder, "fonts"));
    }
    sandbox.bindIfExists("/var/cache/fontconfig");
}

void bindGStreamer(WebProcessSandbox& sandbox)
{
    // The variable with the version in its name wins; the plain one is read only when that is not
    // set at all.
    if (!sandbox.bindPathVariable("GST_PLUGIN_PATH_1_0")) {
        sandbox.bindPathVariable("GST_PLUGIN_PATH");
    }
    if (!sandbox.bindPathVariable("GST_PLUGIN_SYSTEM_PATH_1_0")) {
        sandbox.bindPathVariable("GST_PLUGIN_SYSTEM_PATH");
    }
    const std::string registry = inFolder(g_get_user_cache_dir(), "gstreamer-1.0");
    sandbox.bindIfExists(parentOf(variableOr("GST_REGISTRY", registry.c_str())), Bind::ReadWrite);
    sandbox.bindPathVariable("GST_PRESET_PATH");
    for (const char* name : {"GST_DEBUG_FILE", "GST_DEBUG_DUMP_DOT_DIR"}) {
        if (const char* path = g_getenv(name)) {
            // The folder above is bound because the file itself may not exist yet, and a missing
            // path would be skipped.
            sandbox.bindIfExists(parentOf(path), Bind::ReadWrite);
        }
    }
    // Where /lib64 is a link to usr/lib64, ".." leads to /usr, so the real path also bound is the
    // one under /usr/libexec.
    sandbox.bindIfExists("/lib64/../libexec/gstreamer-1.0/gst-plugin-scanner");
    sandbox.bindIfExists("/lib64/../libexec/gstreamer-1.0/gst-ptp-helper");
    sandbox.bindIfExists(variableOr("GST_PLUGIN_SCANNER", "/usr/libexec/gstreamer-1.0/gst-plugin-scanner"));
    sandbox.bindIfExists(variableOr("GST_INSTALL_PLUGINS_HELPER", "/usr/libexec/gstreamer-1.0/gst-install-plugins-helper"));
    sandbox.bindIfExists(variableOr("GST_PTP_HELPER", "/usr/libexec/gstreamer-1.0/gst-ptp-helper"));
}

void bindGraphicsDevices(WebProcessSandbox& sandbox)
{
    static const char* const kDevices[] = {"/dev/dri",  "/dev/mali",    "/dev/mali0", "/dev/umplock", "/dev/nvidiactl",
                                           "/dev/nvidia0", "/dev/nvidia", "/dev/kgsl-3d0", "/dev/ion", "/dev/fb0",
                                           "/dev/fb1"};
    // These must follow the "--dev" of the base, which mounts a fresh, minimal /dev without them.
    for (const char* device : kDevices) {
        sandbox.add({"--dev-bind-try", device, device});
    }
}

void bindGtkData(WebProcessSandbox& sandbox)
{
    const char* home = g_get_home_dir();
    sandbox.bindIfExists(inFolder(g_get_user_config_dir(), "gtk-3.0"));
    sandbox.bindIfExists(inFolder(g_get_user_data_dir(), "themes"));
    sandbox.bindIfExists(inFolder(home, ".themes"));
    sandbox.bindIfExists(inFolder(home, ".icons"));
}

WebProcessSandbox webProcessSandbox()
{
    WebProcessSandbox sandbox;
    const char* runtime = g_get_user_runtime_dir();
    // /etc is bound whole here, which bindIfExists relies on. The empty /tmp and runtime folder
    // must come before the sockets bound into them later; mounted afterwards, /tmp would hide the
    // X socket.
    sandbox.add({"--unshare-uts", "--ro-bind", "/etc", "/etc", "--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp",
                 "--unsetenv", "TMPDIR", "--dir", runtime, "--setenv", "XDG_RUNTIME_DIR", runtime, "--symlink", "../run",
                 "/var/run", "--symlink", "../tmp", "/var/tmp"});
    for (const char* folder : {"/sys/block", "/sys/bus", "/sys/class", "/sys/dev", "/sys/devices"}) {
        // Without "-try", a machine lacking one of these folders makes bubblewrap fail, and the
        // probe reports it.
        sandbox.add({"--ro-bind", folder, folder});
    }
    for (const char* folder : {"/usr/share", "/usr/local/share", "/lib", "/usr/lib", "/usr/local/lib",
                               kWebKitLibraryFolder, "/lib64", "/usr/lib64", "/usr/local/lib64", kWebKitProcessFolder}) {
        sandbox.add({"--ro-bind-try", folder, folder});
    }
    sandbox.add({"--unshare-pid"});
    // The folders the engine lets pages read (see WebKitPage's start of GTK).
    for (const std::string& folder : {MainBundle::bundlePath(), MainBundle::documentsPath()}) {
        if (!folder.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
            sandbox.arguments.insert(sandbox.arguments.end(), {"--ro-bind-try", folder, folder});
        }
    }
    // Sockets bound as files, such as the X server's, still work in a separate network namespace,
    // since they are found by path.
    sandbox.add({"--unshare-net"});
    sandbox.bindPathVariable("LD_LIBRARY_PATH");
    if (const char* libraryPath = g_getenv("LD_LIBRARY_PATH"); libraryPath && libraryPath[0]) {
        // The dynamic loader drops this variable for a setuid program, so passing it as an
        // argument keeps it even where bubblewrap is installed that way.
        sandbox.add({"--setenv", "LD_LIBRARY_PATH", libraryPath});
    }
    // Often a link out of /etc, for example into /run, where the bind of /etc alone would leave it
    // dangling.
    sandbox.bindRealPath("/etc/resolv.conf");
    sandbox.bindRealPath("/etc/localtime");
    sandbox.bindIfExists("/run/systemd/journal/socket");
    sandbox.bindIfExists("/run/systemd/journal/stdout");
    bindDisplay(sandbox);
    bindSound(sandbox);
    bindFonts(sandbox);
    bindGStreamer(sandbox);
    bindGraphicsDevices(sandbox);
    bindGtkData(sandbox);
    return sandbox;
}

std::string probe()
{
    // A program to start inside: the web process's own folder holds none that exits at once.
    gchar* found = g_find_program_in_path("true");
    std::error_code failed;
    const std::string program = found ? std::filesystem::canonical(found, failed).string() : std::string();
    g_free(found);
    if (program.empty() || failed) {
        return "no \"true\" program to start in it";
    }
    WebProcessSandbox sandbox = webProcessSandbox();
    sandbox.arguments.insert(sandbox.arguments.begin(), kBubblewrap);
    // The options end at "--"; what follows is the command run inside. The program is bound by its
    // real path, so it is there even if its folder is not.
    sandbox.arguments.insert(sandbox.arguments.end(), {"--ro-bind", program, program, "--", program});
    std::vector<char*> argv;
    for (std::string& argument : sandbox.arguments) {
        // The pointers lead into the strings of sandbox.arguments, which must not change or go
        // away until the spawn returns.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    gchar* errors = nullptr;
    gint status = 0;
    GError* error = nullptr;
    std::string why;
    // No path search is asked for, so the first argument has to be a full path. False means
    // bubblewrap never started; its own failures show in the exit status below.
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr, &errors,
                      &status, &error)) {
        why = std::string(kBubblewrap) + " cannot run: " + (error ? error->message : "unknown error");
    } else if (!g_spawn_check_wait_status(status, nullptr)) {
        // g_strstrip trims in place and returns the same pointer, so errors can still be freed
        // below.
        why = errors ? g_strstrip(errors) : "";
        // A failure without any output needs words of its own, because an empty reason means
        // success to the caller.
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
    // Later changes to the environment, such as another DISPLAY, do not alter the answer.
    static const std::string why = probe();
    return why;
}

} // namespace overlay
} // namespace qf
