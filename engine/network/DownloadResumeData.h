#pragma once

#include <cstdint>
#include <string>

namespace qf {
namespace network {

// The resume data of a file download, kept in one file: the body bytes received so far, followed by
// a trailer naming the URL they came from and the validator (a strong ETag or a Last-Modified date)
// that the server must still answer to for the rest to be appended. The trailer ends with a CRC-32,
// a version and a magic text, so that a file cut short or changed is never taken for resume data.
// Plain functions over an open file descriptor; any thread.
class DownloadResumeData {
public:
    // What a valid trailer holds.
    struct Contents {
        int64_t bodyBytes = 0;
        std::string validator;
    };

    // Reads the trailer of the file open at fd; true when it is valid resume data for url, with at
    // least one body byte and a validator. Leaves the file unchanged.
    static bool read(int fd, const std::string& url, Contents* contents);
    // Cuts the trailer off a file read() accepted, leaving the body at its end for appending.
    static bool dropTrailer(int fd, int64_t bodyBytes);
    // Appends the trailer to a file whose first bodyBytes bytes are the body (the file is cut there
    // first).
    static bool append(int fd, int64_t bodyBytes, const std::string& url, const std::string& validator);
};

} // namespace network
} // namespace qf
