/*
 * Writes, checks and removes a trailer behind a partly downloaded body: the URL text, the
 * validator text, then a footer of fixed size. append cuts the file to its body and adds the
 * trailer; read finds the footer from the end of the file, tests its numbers before relying on
 * them, and then compares the checksum and the URL. dropTrailer brings back the bare body so that
 * the download can go on. The checksum covers the body's length, not its bytes.
 */
#include "network/DownloadResumeData.h"

#include "network/FileDescriptorIO.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace qf {
namespace network {

namespace {

constexpr char kMagic[8] = {'Q', 'F', 'R', 'E', 'S', 'U', 'M', 'E'};
constexpr uint32_t kVersion = 1;
// The URL and the validator are texts of a request line and a header field: far below this.
constexpr uint32_t kMaxTextLength = 64 * 1024;

// Little-endian fields after the URL and validator texts.
struct Footer {
    uint32_t urlLength;
    uint32_t validatorLength;
    uint64_t bodyBytes;
    uint32_t crc;
    uint32_t version;
    char magic[8];
};
// Counts the encoded fields, 32 bytes in all, and not sizeof(Footer), which may include padding.
constexpr size_t kFooterSize = 4 + 4 + 8 + 4 + 4 + 8;

void putUint(unsigned char* out, uint64_t value, int bytes)
{
    // The lowest byte goes first whatever the machine's own order: 0x0102 in four bytes becomes 02
    // 01 00 00.
    for (int index = 0; index < bytes; ++index) {
        out[index] = static_cast<unsigned char>(value >> (8 * index));
    }
}

uint64_t getUint(const unsigned char* in, int bytes)
{
    uint64_t value = 0;
    for (int index = 0; index < bytes; ++index) {
        // Widened before the shift, because shifting a 32-bit value by 32 or more is undefined.
        value |= static_cast<uint64_t>(in[index]) << (8 * index);
    }
    return value;
}

void encodeFooter(const Footer& footer, unsigned char* out)
{
    putUint(out, footer.urlLength, 4);
    putUint(out + 4, footer.validatorLength, 4);
    putUint(out + 8, footer.bodyBytes, 8);
    putUint(out + 16, footer.crc, 4);
    putUint(out + 20, footer.version, 4);
    std::memcpy(out + 24, footer.magic, sizeof(footer.magic));
}

Footer decodeFooter(const unsigned char* in)
{
    Footer footer;
    footer.urlLength = static_cast<uint32_t>(getUint(in, 4));
    footer.validatorLength = static_cast<uint32_t>(getUint(in + 4, 4));
    footer.bodyBytes = getUint(in + 8, 8);
    footer.crc = static_cast<uint32_t>(getUint(in + 16, 4));
    footer.version = static_cast<uint32_t>(getUint(in + 20, 4));
    std::memcpy(footer.magic, in + 24, sizeof(footer.magic));
    return footer;
}

// Covers the texts and the three numbers before the checksum.
uint32_t checksum(const std::string& texts, const unsigned char* encodedFooter)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(texts.data()), static_cast<uInt>(texts.size()));
    // These 16 bytes are the two lengths and the body size. The checksum's own field starts right
    // after them, so it is not part of its input.
    crc = crc32(crc, encodedFooter, 16);
    return static_cast<uint32_t>(crc);
}

} // namespace

bool DownloadResumeData::read(int fd, const std::string& url, Contents* contents)
{
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < static_cast<off_t>(kFooterSize)) {
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
    unsigned char encoded[kFooterSize];
    if (!readFully(fd, encoded, kFooterSize, static_cast<off_t>(fileSize - kFooterSize))) {
        return false;
    }
    const Footer footer = decodeFooter(encoded);
    // The length limits bound the allocation below, and a URL of another length is refused before
    // any text is read.
    if (std::memcmp(footer.magic, kMagic, sizeof(kMagic)) != 0 || footer.version != kVersion ||
        footer.urlLength > kMaxTextLength || footer.validatorLength == 0 || footer.validatorLength > kMaxTextLength ||
        footer.bodyBytes == 0 || footer.urlLength != url.size()) {
        return false;
    }
    const uint64_t textLength = uint64_t{footer.urlLength} + footer.validatorLength;
    // The first test keeps the unsigned subtraction from wrapping. A body of 1000 bytes with a URL
    // of 20 and a validator of 10 needs a file of exactly 1062 bytes.
    if (footer.bodyBytes > fileSize || fileSize - footer.bodyBytes != textLength + kFooterSize) {
        return false;
    }
    std::string texts(textLength, '\0');
    if (!readFully(fd, texts.data(), texts.size(), static_cast<off_t>(footer.bodyBytes)) ||
        checksum(texts, encoded) != footer.crc || texts.compare(0, footer.urlLength, url) != 0) {
        return false;
    }
    // Written only after the last check, so a false result leaves contents as it was.
    contents->bodyBytes = static_cast<int64_t>(footer.bodyBytes);
    contents->validator = texts.substr(footer.urlLength);
    return true;
}

bool DownloadResumeData::dropTrailer(int fd, int64_t bodyBytes)
{
    return ftruncate(fd, static_cast<off_t>(bodyBytes)) == 0;
}

bool DownloadResumeData::append(int fd, int64_t bodyBytes, const std::string& url, const std::string& validator)
{
    // The arguments are tested before ftruncate runs, so refusing them leaves the file untouched.
    // The file must already hold bodyBytes bytes, because ftruncate fills a shorter one up with
    // zeros.
    if (bodyBytes <= 0 || validator.empty() || url.size() > kMaxTextLength || validator.size() > kMaxTextLength ||
        ftruncate(fd, static_cast<off_t>(bodyBytes)) != 0) {
        return false;
    }
    const std::string texts = url + validator;
    Footer footer{static_cast<uint32_t>(url.size()), static_cast<uint32_t>(validator.size()),
                  static_cast<uint64_t>(bodyBytes), 0, kVersion, {}};
    std::memcpy(footer.magic, kMagic, sizeof(kMagic));
    unsigned char encoded[kFooterSize];
    // Encoded twice: the first pass supplies the 16 bytes that the checksum reads, the second
    // stores the checksum.
    encodeFooter(footer, encoded);
    footer.crc = checksum(texts, encoded);
    encodeFooter(footer, encoded);
    // The footer goes last, so when writing the texts fails there is no footer at the end for read
    // to accept.
    return writeFully(fd, texts.data(), texts.size(), static_cast<off_t>(bodyBytes)) &&
           writeFully(fd, encoded, kFooterSize, static_cast<off_t>(bodyBytes + static_cast<int64_t>(texts.size())));
}

} // namespace network
} // namespace qf
