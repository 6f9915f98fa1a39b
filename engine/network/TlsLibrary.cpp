#include "network/TlsLibrary.h"

#include "core/base/Log.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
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

SSL_CTX* createTlsClientContext(const std::string& caBundlePath)
{
    keepTlsLibraryForProcessLife();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        log("Network: a TLS client context could not be created");
        ERR_clear_error();
        return nullptr;
    }
    const bool loaded = caBundlePath.empty()
                            ? SSL_CTX_set_default_verify_paths(context) == 1
                            : SSL_CTX_load_verify_locations(context, caBundlePath.c_str(), nullptr) == 1;
    if (!loaded) {
        if (caBundlePath.empty()) {
            log("Network: the system's trust store could not be read");
        } else {
            log("Network: the trust bundle \"%s\" could not be read", caBundlePath.c_str());
        }
        ERR_clear_error();
        SSL_CTX_free(context);
        return nullptr;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // What a connection's writes rely on: a write retried after a partial one may come from
    // another buffer, and idle connections give their record buffers back.
    SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION);
    return context;
}

} // namespace network
} // namespace qf
