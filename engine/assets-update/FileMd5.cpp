/*
 * Checks a file against an expected MD5 text. The text is validated before the file is opened,
 * then the file goes through OpenSSL's digest in blocks and the result is compared as hexadecimal.
 * One flag, hashed, carries a failure to the end, so the context and the file are released on a
 * single path.
 */
#include "assets-update/FileMd5.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <strings.h>

namespace qf {
namespace extension {

namespace {

constexpr size_t kDigestTextLength = 32;
constexpr size_t kReadSize = 64 * 1024;

} // namespace

bool isMd5Text(const std::string& text)
{
    if (text.size() != kDigestTextLength) {
        return false;
    }
    for (char character : text) {
        if (!std::isxdigit(static_cast<unsigned char>(character))) {
            return false;
        }
    }
    return true;
}

bool md5MatchesFile(const std::string& path, const std::string& md5)
{
    if (!isMd5Text(md5)) {
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool hashed = file && context && EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1;
    unsigned char buffer[kReadSize];
    while (hashed) {
        const size_t got = std::fread(buffer, 1, sizeof(buffer), file);
        if (got > 0 && EVP_DigestUpdate(context, buffer, got) != 1) {
            hashed = false;
        }
        // A short read means the end or an error, and only ferror tells them apart; without it a
        // partly read file would pass as whole.
        if (got < sizeof(buffer)) {
            hashed = hashed && !std::ferror(file);
            break;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    hashed = hashed && EVP_DigestFinal_ex(context, digest, &digestLength) == 1 && digestLength * 2 == kDigestTextLength;
    EVP_MD_CTX_free(context);
    if (file) {
        std::fclose(file);
    }
    if (!hashed) {
        return false;
    }
    char text[kDigestTextLength + 1];
    for (unsigned int index = 0; index < digestLength; ++index) {
        // Two digits and a terminator, which the next round overwrites: 16 bytes fill 32
        // characters plus the last terminator.
        std::snprintf(text + index * 2, 3, "%02x", digest[index]);
    }
    return strcasecmp(text, md5.c_str()) == 0;
}

} // namespace extension
} // namespace qf
