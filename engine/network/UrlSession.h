#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qf {
namespace network {

// How one transfer of the session ended.
struct UrlSessionResult {
    // 0 success; -2 the file could not be put at its storage path; -3 the transfer failed (for a file
    // transfer also an HTTP status of 400 or more).
    int errorCode = 0;
    // The system's error number for -2, the library's code for -3, 0 for an HTTP status.
    int errorCodeInternal = 0;
    std::string errorText;
    // A data transfer's whole body (also for an error status).
    std::vector<unsigned char> body;
};

// Receives the notifications of its transfers, on the main thread.
class UrlSessionDelegate {
public:
    virtual ~UrlSessionDelegate() = default;

    // A data transfer has received totalBytesReceived body bytes (totalBytesExpected is -1 while unknown).
    virtual void sessionTaskDidReceiveData(uint64_t taskId, int64_t totalBytesReceived, int64_t totalBytesExpected) = 0;
    // A file transfer wrote bytesWritten more bytes to its file; the totals count resumed bytes too.
    virtual void sessionTaskDidWriteData(uint64_t taskId, int64_t bytesWritten, int64_t totalBytesWritten,
                                         int64_t totalBytesExpected) = 0;
    // A file transfer continues after offset bytes kept from an earlier one.
    virtual void sessionTaskDidResume(uint64_t taskId, int64_t offset) = 0;
    // The transfer ended; comes once per task, after its other notifications. The result may be taken.
    virtual void sessionTaskDidComplete(uint64_t taskId, UrlSessionResult& result) = 0;
};

// The process's transfer engine: one thread of its own runs every download over libcurl's multi
// interface and hands the notifications to the main thread through the main queue. A file transfer
// writes into the resume file beside its storage path (the path followed by the resume suffix; a
// unique temporary name when the suffix is empty) and renames it to the storage path when it has
// succeeded, so that an existing file is only ever replaced whole. Transfers to one storage path run
// one after another. Redirects are followed (at most 10; an HTTPS transfer only to HTTPS); the
// timeout ends a transfer that connects or receives nothing for that long.
class UrlSession {
public:
    // Where a delegate's notifications go: the main thread delivers them to *link while it is not
    // null. The delegate clears it when it goes away; notifications then are dropped.
    using DelegateLink = std::shared_ptr<UrlSessionDelegate*>;

    struct TaskRequest {
        uint64_t taskId = 0;
        std::string url;
        std::string storagePath; // empty: a data transfer
        std::string resumeSuffix;
        uint32_t timeoutSeconds = 0; // 0: 60 seconds
        DelegateLink delegate;
    };

    // The session, made with its thread on first use, which must be on the main thread; never
    // destroyed. Null when the thread cannot be started.
    static UrlSession* shared();
    // A new task identifier, unique in the process. Any thread.
    static uint64_t nextTaskId();

    // Starts a transfer. Any thread.
    void resume(TaskRequest request);
    // Stops every transfer of the delegate, those not started yet included; file transfers keep
    // their resume data. Call after clearing the link. Any thread.
    void invalidateAndCancel(const DelegateLink& delegate);

    UrlSession(const UrlSession&) = delete;
    UrlSession& operator=(const UrlSession&) = delete;

private:
    struct State;

    UrlSession();
    ~UrlSession();

    bool startThread();
    void run();

    std::unique_ptr<State> _state;
};

} // namespace network
} // namespace qf
