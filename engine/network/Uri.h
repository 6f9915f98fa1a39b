#pragma once

#include <cstdint>
#include <string>

namespace qf {
namespace network {

// A URI text split into its parts. A plain value: copied freely, never shared. parse may run on
// any thread.
class Uri {
public:
    // Never throws and logs nothing; an unparsable text, or one longer than 8 KiB, gives a cleared
    // value whose isValid() is false. Without "://" the text is read as if it had a scheme, which is not stored
    // ("localhost:3000/chat" is host localhost, port 3000, path /chat).
    static Uri parse(const std::string& text);
    // The URL text with the user name and password of its authority replaced by "***", for logs and
    // messages; other texts come back unchanged. Any thread.
    static std::string withoutCredentials(const std::string& url);

    Uri() = default;

    void clear() { *this = Uri(); }

    bool isValid() const { return _isValid; }
    // The scheme is "https" or "wss".
    bool isSecure() const { return _isSecure; }
    bool hasAuthority() const { return _hasAuthority; }
    // Lower case.
    const std::string& getScheme() const { return _scheme; }
    const std::string& getUserName() const { return _userName; }
    const std::string& getPassword() const { return _password; }
    // As written; an IPv6 literal keeps its brackets.
    const std::string& getHost() const { return _host; }
    // The host without the brackets of an IPv6 literal.
    const std::string& getHostName() const { return _hostName; }
    // 0 when none was written; written ports are kept modulo 65536.
    uint16_t getPort() const { return _port; }
    // Rebuilt: [user[:password]@]host[:port], the port only when it is not 0.
    const std::string& getAuthority() const { return _authority; }
    // The path, then "?query" and "#fragment" when they are not empty.
    const std::string& getFullPath() const { return _pathEtc; }
    const std::string& getPath() const { return _path; }
    const std::string& getQuery() const { return _query; }
    const std::string& getFragment() const { return _fragment; }

private:
    bool _isValid = false;
    bool _isSecure = false;
    std::string _scheme;
    std::string _userName;
    std::string _password;
    std::string _host;
    std::string _hostName;
    bool _hasAuthority = false;
    uint16_t _port = 0;
    std::string _authority;
    std::string _pathEtc;
    std::string _path;
    std::string _query;
    std::string _fragment;
};

} // namespace network
} // namespace qf
