#include "network/HttpAsynConnection.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// Runs after every exit handler registered later, as the TLS library's own clean-up would be:
// a network thread still finishing at that point must find the library whole.
void useTlsLibraryAtExit()
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    const bool usable = context != nullptr;
    SSL_CTX_free(context);
    _exit(usable ? 0 : 3);
}

void startNetworkThenExit()
{
    std::atexit(useTlsLibraryAtExit);
    qf::network::HttpAsynConnection::initialize();
    std::exit(0);
}

TEST(TlsLibraryTest, StaysUsableWhileTheProcessExits)
{
    // A fresh process, so that nothing has started the library before the exit handler is set.
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startNetworkThenExit(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, savedStyle);
}

} // namespace
