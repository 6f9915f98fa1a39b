#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qf {
namespace network {

// Limits and trust shared by every HTTP transfer, WebSocket and Socket.IO connection. A change
// applies to transfers and connections started after it. get and set are safe from any thread.
struct NetworkSettings {
    // Bodies beyond this end the transfer as a failure (logged).
    size_t maxResponseBodyBytes = 64u * 1024u * 1024u;
    // Downloader file tasks whose file would grow beyond this (announced or as it arrives) fail
    // (logged), and what they wrote is removed.
    uint64_t maxDownloadFileBytes = 2ull * 1024u * 1024u * 1024u;
    // WebSocket messages beyond this close the connection with status 1009 (logged).
    size_t maxWebSocketMessageBytes = 16u * 1024u * 1024u;
    // Socket.IO frames and handshake replies beyond this are dropped (logged).
    size_t maxSocketIOFrameBytes = 1024u * 1024u;
    // A PEM file of the authorities trusted by transfers that are not pinned; empty: the system's
    // trust store. Certificates are verified (chain, validity, host name) in every case.
    std::string caBundlePath;

    static NetworkSettings get();
    static void set(const NetworkSettings& settings);
};

} // namespace network
} // namespace qf
