#pragma once

namespace spine {

// The process-wide pool of draw slots through which skeleton renderers hand their attachments to the
// renderer. Main thread only.
class SkeletonBatch {
public:
    static SkeletonBatch* getInstance();
    // Deletes the shared batch, when one exists.
    static void destroyInstance();

    virtual ~SkeletonBatch();

protected:
    SkeletonBatch();
};

} // namespace spine
