/*
 * Checks how Uri::parse splits a text into its parts and what a Uri holds after a refusal, a copy
 * or a clear. One table pairs input texts with the value expected from each getter, and a single
 * loop runs every row. Separate tests cover object lifetime and very long input, which the table
 * does not reach.
 */
#include "network/Uri.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qf::network::Uri;

// Rows fill these members by position, so a member added or moved here means editing every row. A
// refused text expects false, 0 and empty strings throughout.
struct UriCase {
    std::string text;
    bool valid;
    bool secure;
    // Expected in lower case even for "HTTPS", while the host keeps its capitals; empty when the
    // text has no scheme, as in "localhost:3000/chat".
    std::string scheme;
    std::string userName;
    std::string password;
    std::string host;
    // The host without IPv6 brackets: "[::1]" becomes "::1".
    std::string hostName;
    bool hasAuthority;
    // 0 stands for no port, an empty one or a literal 0. Larger numbers wrap to 16 bits: 70000 -
    // 65536 = 4464.
    uint16_t port;
    // Follows the parsed port, not the raw text: "host:0" gives "host" and "host:70000" gives
    // "host:4464".
    std::string authority;
    std::string path;
    std::string query;
    std::string fragment;
    // Path, query and fragment joined with their marks; an empty fragment loses its "#", so
    // "/p?q#" gives "/p?q".
    std::string fullPath;
};

TEST(Uri, ParsesTheTable)
{
    const UriCase cases[] = {
        {"", false, false, "", "", "", "", "", false, 0, "", "", "", "", ""},
        {"HTTPS://Host:443/a?b=1#c", true, true, "https", "", "", "Host", "Host", true, 443, "Host:443", "/a", "b=1", "c",
         "/a?b=1#c"},
        {"wss://host", true, true, "wss", "", "", "host", "host", true, 0, "host", "", "", "", ""},
        {"ws://user:pw@host:8080/chat", true, false, "ws", "user", "pw", "host", "host", true, 8080,
         "user:pw@host:8080", "/chat", "", "", "/chat"},
        {"ws://user@host/x", true, false, "ws", "user", "", "host", "host", true, 0, "user@host", "/x", "", "", "/x"},
        {"ws://[::1]:9000/", true, false, "ws", "", "", "[::1]", "::1", true, 9000, "[::1]:9000", "/", "", "", "/"},
        {"localhost:3000/chat", true, false, "", "", "", "localhost", "localhost", true, 3000, "localhost:3000",
         "/chat", "", "", "/chat"},
        {"ws://host:/x", true, false, "ws", "", "", "host", "host", true, 0, "host", "/x", "", "", "/x"},
        {"ws://host:0/x", true, false, "ws", "", "", "host", "host", true, 0, "host", "/x", "", "", "/x"},
        {"ws://host:70000", true, false, "ws", "", "", "host", "host", true, 4464, "host:4464", "", "", "", ""},
        {"ws://host:12ab", false, false, "", "", "", "", "", false, 0, "", "", "", "", ""},
        {"1ws://host", false, false, "", "", "", "", "", false, 0, "", "", "", "", ""},
        // Without "://" a placeholder scheme is put in front, so "urn:isbn" reads as a host with a bad port.
        {"urn:isbn:123", false, false, "", "", "", "", "", false, 0, "", "", "", "", ""},
        {"urn:isbn:123?u=http://x", true, false, "urn", "", "", "", "", false, 0, "", "isbn:123", "u=http://x", "",
         "isbn:123?u=http://x"},
        {"http://h/p?q#", true, false, "http", "", "", "h", "h", true, 0, "h", "/p", "q", "", "/p?q"},
        {"http://h#frag", true, false, "http", "", "", "h", "h", true, 0, "h", "", "", "frag", "#frag"},
    };
    for (const UriCase& c : cases) {
        const Uri uri = Uri::parse(c.text);
        // Names the input in each failure below, since the rows share these lines.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(uri.isValid(), c.valid);
        EXPECT_EQ(uri.isSecure(), c.secure);
        EXPECT_EQ(uri.getScheme(), c.scheme);
        EXPECT_EQ(uri.getUserName(), c.userName);
        EXPECT_EQ(uri.getPassword(), c.password);
        EXPECT_EQ(uri.getHost(), c.host);
        EXPECT_EQ(uri.getHostName(), c.hostName);
        EXPECT_EQ(uri.hasAuthority(), c.hasAuthority);
        EXPECT_EQ(uri.getPort(), c.port);
        EXPECT_EQ(uri.getAuthority(), c.authority);
        EXPECT_EQ(uri.getPath(), c.path);
        EXPECT_EQ(uri.getQuery(), c.query);
        EXPECT_EQ(uri.getFragment(), c.fragment);
        EXPECT_EQ(uri.getFullPath(), c.fullPath);
    }
}

TEST(Uri, CopiesAndClears)
{
    Uri uri = Uri::parse("wss://a:b@example.org:99/p?q=1#f");
    // Taken before the clear, so the last check shows that clearing one object leaves its copy
    // intact.
    const Uri copy = uri;
    uri = uri; // self-assignment keeps everything
    EXPECT_EQ(uri.getAuthority(), copy.getAuthority());
    uri.clear();
    EXPECT_FALSE(uri.isValid());
    EXPECT_EQ(uri.getAuthority(), "");
    EXPECT_EQ(copy.getFullPath(), "/p?q=1#f");
}

TEST(Uri, VeryLongTextsAreRefusedWithoutCrashing)
{
    const std::string longPath = "/" + std::string(4000, 'a');
    EXPECT_EQ(Uri::parse("ws://host" + longPath).getPath(), longPath);
    // 1 << 20 is 1048576 characters; the limit lies somewhere between this and the 4001-character
    // path accepted above.
    const Uri uri = Uri::parse("ws://host/" + std::string(1 << 20, 'a'));
    EXPECT_FALSE(uri.isValid());
    EXPECT_EQ(uri.getPath(), "");
}

} // namespace
