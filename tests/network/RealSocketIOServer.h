#pragma once

#include "NetworkTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace qf::test {

// The socket.io versions the tests run real servers of: the last 1.x, the last 2.x, and a 4.x
// started with allowEIO3 (the only later major version that speaks this client's protocol).
extern const char* const kRealSocketIOVersions[3];

// A real Socket.IO server of an npm version, run by Node.js (servers/socketio_real_server.js, which
// says what it serves and the lines it prints). The package is installed from the npm registry into
// the build folder the first time a test asks for its version; test processes running at once
// wait for one another's install.
class RealSocketIOServer : public TestServer {
public:
    // Why a server of the version cannot run here (no Node.js or npm, or npm could not install it);
    // "" when it can.
    static std::string whyUnavailable(const std::string& version);

    RealSocketIOServer(const std::string& version, const std::vector<std::string>& arguments = {});
};

// A Socket.IO server a test runs against: the tests' own (servers/socketio_server.py) speaking one
// protocol version ("0.9", "1.x", "2.x"), or a real one of a socket.io version.
struct SocketIOServerKind {
    const char* name;
    const char* version;
    bool real;
};

// The tests' own in each protocol, then the real ones of kRealSocketIOVersions.
extern const SocketIOServerKind kSocketIOServerKinds[6];

// A server of the kind, given the options both kinds take (see the servers' scripts); null, with why
// in *whyNot, when a real one cannot run here.
std::unique_ptr<TestServer> startSocketIOServer(const SocketIOServerKind& kind, std::vector<std::string> arguments,
                                                std::string* whyNot);

} // namespace qf::test
