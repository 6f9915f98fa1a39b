#pragma once

#include <cstdint>
#include <string>

namespace qf {

// The smallest power of two not below x; 0 for 0 and for values above 2^31.
inline uint32_t qfNextPOT(uint32_t x)
{
    x = x - 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x + 1;
}

namespace utils {

// Parses a number like the C atof, after cutting a plain decimal seven digits past its point
// (numbers with an exponent are read whole). Only the first 255 characters are considered;
// null gives 0.
double atof(const char* text);

// A process-wide empty string, for interfaces that hand out a string reference with nothing
// behind it.
extern const std::string kEmptyString;

// Wall-clock time of day in seconds, with microsecond resolution.
double gettime();

} // namespace utils
} // namespace qf
