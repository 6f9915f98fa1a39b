#pragma once

namespace qf {
namespace network {

// Starts the TLS library so that it is never torn down at exit. Network threads are detached and
// may still be in a handshake or a certificate load while the process exits; the library's own
// clean-up at exit would free its state under them. Call before anything else starts the library
// (libcurl's or libwebsockets' global set-up). Any thread; repeated calls do nothing.
void keepTlsLibraryForProcessLife();

} // namespace network
} // namespace qf
