#pragma once

#include <string>

struct ssl_ctx_st;

namespace qf {
namespace network {

// Starts the TLS library so that it is never torn down at exit. Network threads are detached and
// may still be in a handshake or a certificate load while the process exits; the library's own
// clean-up at exit would free its state under them. Call before anything else starts the library
// (libcurl's or libwebsockets' global set-up). Any thread; repeated calls do nothing.
void keepTlsLibraryForProcessLife();

// A TLS client context that verifies servers against the PEM bundle at caBundlePath, or against
// the system's trust store when the path is empty. Null, after a log line, when it cannot be made.
// The caller owns it (SSL_CTX_free); each connection made from it holds a reference of its own.
// Any thread.
ssl_ctx_st* createTlsClientContext(const std::string& caBundlePath);

} // namespace network
} // namespace qf
