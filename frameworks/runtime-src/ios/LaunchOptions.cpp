/*
 * Reads the command line into a LaunchOptions from left to right and stops at the first argument
 * it cannot accept. Options with a value take the next argument and check it with strict parsers
 * that refuse trailing text. Fields are filled along the way, so after a false return the options
 * may be half set and should not be used. When an option is repeated, the last value wins.
 */
#include "LaunchOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Applies to each side before any display is known; checkLaunch later compares the size with the
// real surface limit.
constexpr long kMaxScreenSide = 16384;
constexpr long kMaxFrames = 1000000;
constexpr double kMaxTimeoutSeconds = 1.0e6;
constexpr long kMaxFixedFps = 1000;

bool parseInteger(const std::string& text, long min, long max, long* value)
{
    // Digits only, so signs, spaces and "0x10" are refused. At most nine of them, since 999999999
    // still fits a 32-bit long and strtol cannot overflow.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
        return false;
    }
    *value = std::strtol(text.c_str(), nullptr, 10);
    return *value >= min && *value <= max;
}

bool parseScreen(const std::string& text, LaunchOptions* options)
{
    // Splits at the first x: "960x640" gives 960 and 640, while "960x640x2" leaves "640x2", which
    // parseInteger refuses. The options change only when both sides are good.
    const size_t x = text.find('x');
    long width = 0;
    long height = 0;
    if (x == std::string::npos || !parseInteger(text.substr(0, x), 1, kMaxScreenSide, &width)
        || !parseInteger(text.substr(x + 1), 1, kMaxScreenSide, &height)) {
        return false;
    }
    options->screenWidth = static_cast<int>(width);
    options->screenHeight = static_cast<int>(height);
    return true;
}

bool parseSeconds(const std::string& text, double* seconds)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older value would
    // look like a failure.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The end test refuses "30s". The isfinite test is needed for "nan", which strtod accepts and
    // which would pass both comparisons.
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value <= 0.0 || value > kMaxTimeoutSeconds) {
        return false;
    }
    *seconds = value;
    return true;
}

} // namespace

bool parseLaunchOptions(int argc, const char* const* argv, LaunchOptions* options, std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            // Reading goes on after --help, so a bad option later on the line still makes the call
            // fail.
            options->showHelp = true;
            continue;
        }
        if (name == "--headless") {
            options->headless = true;
            continue;
        }
        const bool takesValue = name == "--bundle" || name == "--documents" || name == "--screen"
            || name == "--frames" || name == "--screenshot" || name == "--timeout" || name == "--fixed-fps";
        if (!takesValue) {
            *error = "unknown option " + name;
            return false;
        }
        if (i + 1 >= argc) {
            *error = name + " needs a value";
            return false;
        }
        // The next argument is taken whatever it looks like: "--bundle --headless" names a folder
        // called "--headless".
        const std::string value = argv[++i];
        long number = 0;
        bool valid = true;
        if (name == "--bundle") {
            valid = !value.empty();
            options->bundlePath = value;
        } else if (name == "--documents") {
            valid = !value.empty();
            options->documentsPath = value;
        } else if (name == "--screen") {
            valid = parseScreen(value, options);
        } else if (name == "--frames") {
            valid = parseInteger(value, 1, kMaxFrames, &number);
            options->frames = static_cast<int>(number);
        } else if (name == "--fixed-fps") {
            valid = parseInteger(value, 1, kMaxFixedFps, &number);
            options->fixedFps = static_cast<int>(number);
        } else if (name == "--screenshot") {
            valid = !value.empty();
            options->screenshotPath = value;
        } else {
            // Only --timeout gets here. An option added to takesValue needs its own branch above,
            // or its value is read as the timeout.
            valid = parseSeconds(value, &options->timeoutSeconds);
        }
        if (!valid) {
            *error = "invalid value for " + name + ": " + value;
            return false;
        }
    }
    // Compares two yes-or-no answers, so both or neither pass. "--frames 5" alone gives true
    // against false and is refused.
    if ((options->frames > 0) != !options->screenshotPath.empty()) {
        *error = "--frames and --screenshot go together";
        return false;
    }
    return true;
}

// The 960x640 and the 1 to 1000 range are written out in the text, so they must be changed
// together with the LaunchOptions defaults and kMaxFixedFps.
std::string launchUsage(const char* program)
{
    return std::string("usage: ") + program
        + " [--bundle DIR] [--documents DIR] [--screen WxH] [--headless]"
          " [--frames N --screenshot FILE.png] [--timeout SECONDS] [--fixed-fps N]\n"
          "  --bundle DIR       the game's bundle (scripts and assets)\n"
          "  --documents DIR    the writable Documents folder\n"
          "  --screen WxH       the screen size in points (960x640)\n"
          "  --headless         run without showing a window\n"
          "  --frames N --screenshot FILE.png\n"
          "                     save the frame shown after N frames, then quit\n"
          "  --timeout SECONDS  quit with status 2 when the game has not ended by then\n"
          "  --fixed-fps N      every frame advances the game by exactly 1/N s (N from 1 to 1000),\n"
          "                     and frames follow each other as fast as they are drawn\n";
}
