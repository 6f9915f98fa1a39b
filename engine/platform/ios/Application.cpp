#include "platform/ios/Application.h"

#include "core/base/InstanceWatch.h"
#include "core/base/Log.h"
#include "platform/ios/BundleInfo.h"
#include "platform/ios/QFDirectorCaller.h"
#include "platform/ios/UserInterfaceIdiom.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qf {

namespace {

Application* s_sharedApplication = nullptr;
int s_shellCallDepth = 0;
// Objects whose destroyInstance came inside a shell call; deleted when the outermost call ends.
std::vector<Application*> s_pendingDeletions;

// What stands for the shared application (its script object) lets it go as it stops being shared,
// even when its deletion waits for the end of a shell call.
void forgetSharedApplication()
{
    reportInstanceGone(s_sharedApplication);
    s_sharedApplication = nullptr;
}

struct LanguageEntry {
    const char* code;
    Application::LanguageType type;
};

// Searched in this order; the first equal code wins.
const LanguageEntry kLanguages[] = {
    {"zh", Application::LanguageType::CHINESE},    {"en", Application::LanguageType::ENGLISH},
    {"fr", Application::LanguageType::FRENCH},     {"it", Application::LanguageType::ITALIAN},
    {"de", Application::LanguageType::GERMAN},     {"es", Application::LanguageType::SPANISH},
    {"nl", Application::LanguageType::DUTCH},      {"ru", Application::LanguageType::RUSSIAN},
    {"ko", Application::LanguageType::KOREAN},     {"ja", Application::LanguageType::JAPANESE},
    {"hu", Application::LanguageType::HUNGARIAN},  {"pt", Application::LanguageType::PORTUGUESE},
    {"ar", Application::LanguageType::ARABIC},     {"nb", Application::LanguageType::NORWEGIAN},
    {"pl", Application::LanguageType::POLISH},     {"tr", Application::LanguageType::TURKISH},
    {"uk", Application::LanguageType::UKRAINIAN},  {"ro", Application::LanguageType::ROMANIAN},
    {"bg", Application::LanguageType::BULGARIAN},
};

// The language code of the user's preferred locale: the locale name (language[_TERRITORY][.codeset]
// [@modifier]) of the first set variable, as an identifier's first component, in lower case.
// "en" for the C and POSIX locales.
std::string userLanguageCode()
{
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    std::string code;
    for (const char character : locale) {
        if (character == '_' || character == '-' || character == '.' || character == '@') {
            break;
        }
        code.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(character))));
    }
    const bool ascii = std::all_of(code.begin(), code.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    if (code.empty() || !ascii || code == "c" || code == "posix") {
        return "en";
    }
    return code;
}

// The buffer getCurrentLanguageCode returns. It grows for longer codes; a replaced buffer is kept,
// so that a pointer handed out earlier never dangles.
class LanguageCodeBuffer {
public:
    const char* store(const std::string& code)
    {
        if (code.size() + 1 > _capacity) {
            if (_current) {
                _retired.push_back(std::move(_current));
            }
            _capacity = std::max<size_t>(code.size() + 1, 2 * _capacity);
            _current = std::make_unique<char[]>(_capacity);
        }
        std::memcpy(_current.get(), code.c_str(), code.size() + 1);
        return _current.get();
    }

private:
    std::unique_ptr<char[]> _current;
    size_t _capacity = 0;
    std::vector<std::unique_ptr<char[]>> _retired;
};

LanguageCodeBuffer& languageCodeBuffer()
{
    static LanguageCodeBuffer buffer;
    return buffer;
}

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":", then at least one character; every
// character printable ASCII (anything else must be percent-encoded).
bool isValidUrl(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= url.size()
        || !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return false;
    }
    for (size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return std::all_of(url.begin(), url.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
}

bool hasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// The program's full path through PATH, found before forking so the child only calls exec.
std::string findInPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string directories = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos) {
            end = directories.size();
        }
        const std::string directory = directories.substr(start, end - start);
        if (!directory.empty()) {
            const std::string candidate = directory + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return "";
}

// Starts program with one argument, detached (the process is reparented, so no zombie is left):
// true when exec succeeded. The child reports a failed exec through a close-on-exec pipe.
bool spawnDetached(const std::string& program, const std::string& argument)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    const pid_t intermediate = fork();
    if (intermediate == 0) {
        const pid_t child = fork();
        if (child == 0) {
            const int devNull = open("/dev/null", O_RDONLY);
            if (devNull >= 0) {
                dup2(devNull, STDIN_FILENO);
            }
            execv(argv[0], argv);
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
            _exit(127);
        }
        if (child < 0) {
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
        }
        _exit(0);
    }
    close(report[1]);
    if (intermediate < 0) {
        close(report[0]);
        return false;
    }
    int status = 0;
    while (waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    int childError = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return got == 0;
}

} // namespace

Application::Application()
{
    s_sharedApplication = this;
}

Application::~Application()
{
    if (s_sharedApplication == this) {
        forgetSharedApplication();
    }
    s_pendingDeletions.erase(std::remove(s_pendingDeletions.begin(), s_pendingDeletions.end(), this),
                             s_pendingDeletions.end());
}

Application* Application::getInstance()
{
    return s_sharedApplication;
}

void Application::destroyInstance()
{
    Application* application = s_sharedApplication;
    if (!application) {
        return;
    }
    forgetSharedApplication();
    if (s_shellCallDepth > 0) {
        s_pendingDeletions.push_back(application);
        return;
    }
    delete application;
}

Application::ShellCall::ShellCall()
{
    ++s_shellCallDepth;
}

Application::ShellCall::~ShellCall()
{
    if (--s_shellCallDepth > 0) {
        return;
    }
    // A destructor may start shell calls of its own; take the list first.
    const std::vector<Application*> pending = std::move(s_pendingDeletions);
    s_pendingDeletions.clear();
    for (Application* application : pending) {
        delete application;
    }
}

int Application::run()
{
    if (!applicationDidFinishLaunching()) {
        return 0;
    }
    QFDirectorCaller::sharedDirectorCaller()->startMainLoop();
    return 0;
}

void Application::setAnimationInterval(float interval)
{
    QFDirectorCaller::sharedDirectorCaller()->setAnimationInterval(static_cast<double>(interval));
}

Application::LanguageType Application::getCurrentLanguage()
{
    const std::string code = userLanguageCode();
    for (const LanguageEntry& entry : kLanguages) {
        if (code == entry.code) {
            return entry.type;
        }
    }
    return LanguageType::ENGLISH;
}

const char* Application::getCurrentLanguageCode()
{
    return languageCodeBuffer().store(userLanguageCode());
}

Application::TargetPlatform Application::getTargetPlatform()
{
    return currentUserInterfaceIdiom() == UserInterfaceIdiom::Pad ? TargetPlatform::IPAD : TargetPlatform::IPHONE;
}

std::string Application::getVersion()
{
    return mainBundleInfoString("CFBundleShortVersionString");
}

bool Application::openURL(const std::string& url)
{
    if (!isValidUrl(url)) {
        log("Application: not a URL that can be opened");
        return false;
    }
    if (!hasDisplay()) {
        log("Application: no display, so no URL can be opened");
        return false;
    }
    const std::string opener = findInPath("xdg-open");
    if (opener.empty()) {
        log("Application: xdg-open is not installed, so no URL can be opened");
        return false;
    }
    if (!spawnDetached(opener, url)) {
        log("Application: xdg-open could not be started");
        return false;
    }
    return true;
}

void Application::applicationScreenSizeChanged(int /*newWidth*/, int /*newHeight*/)
{
}

} // namespace qf
