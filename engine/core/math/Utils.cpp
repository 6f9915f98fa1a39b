#include "core/math/Utils.h"

#include <sys/time.h>

#include <cstdlib>
#include <cstring>

namespace qf {
namespace utils {

const std::string kEmptyString;

double atof(const char* text)
{
    if (text == nullptr)
        return 0.0;

    // One byte short of the buffer so that a long text stays terminated.
    char buffer[256];
    std::strncpy(buffer, text, sizeof(buffer) - 1);
    buffer[sizeof(buffer) - 1] = '\0';

    // Plain decimals keep seven digits after the point; a number with an exponent is read whole,
    // since cutting it would drop the exponent ("1.23456789e3" is 1234.56789, not 1.2345678).
    const char* point = std::strchr(buffer, '.');
    if (point != nullptr && point - buffer <= 247) {
        const char* afterDigits = point + 1 + std::strspn(point + 1, "0123456789");
        if (*afterDigits != 'e' && *afterDigits != 'E')
            buffer[point - buffer + 8] = '\0';
    }

    return std::atof(buffer);
}

double gettime()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

} // namespace utils
} // namespace qf
