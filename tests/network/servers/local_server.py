"""The serving loop shared by the test servers: 127.0.0.1 only, a free port printed as "PORT <n>"
once ready, TLS with --cert and --key, until killed (or until the test program is gone)."""
from http.server import ThreadingHTTPServer
import ssl

from lifetime import exit_with_parent


class Server(ThreadingHTTPServer):
    daemon_threads = True
    # A burst of connections (a client's whole pool opening at once) is not dropped at the backlog.
    request_queue_size = 128

    def handle_error(self, request, client_address):
        pass  # clients that go away mid-answer are expected


def serve(handler, cert=None, key=None):
    exit_with_parent()
    server = Server(("127.0.0.1", 0), handler)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()
