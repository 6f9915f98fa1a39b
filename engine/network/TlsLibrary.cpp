#include "network/TlsLibrary.h"

#include "core/base/Log.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

namespace qf {
namespace network {

void keepTlsLibraryForProcessLife()
{
    static const bool started = OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    if (!started) {
        log("Network: the TLS library could not be started");
    }
}

} // namespace network
} // namespace qf
