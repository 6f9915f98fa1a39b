#pragma once

#include <cstddef>
#include <string>

namespace qf {

// Decodes standard-alphabet base64 into a heap buffer stored in *out; returns the number of bytes.
// The caller frees *out with free() whenever it is not null (an empty input gives 0 and an empty
// buffer). Bytes outside the alphabet are skipped and "=" ends the data. A group cut short by "="
// after one digit is an error: it is logged and gives 0 with *out null. Safe from any thread.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);

// Decodes into out, which must hold inLength / 4 * 3 + 1 bytes; stores the byte count in *outLength.
// Returns 0 on success, 1 on failure.
int _base64Decode(const unsigned char* in, unsigned int inLength, unsigned char* out, unsigned int* outLength);

// Encodes length bytes in the standard alphabet with "=" padding, on one line. Safe from any thread.
std::string base64Encode(const unsigned char* bytes, size_t length);

} // namespace qf
