#pragma once

// Parsed data that a factory keeps and live armatures read: skeleton data (read by every armature
// built from it) and atlases (read through the texture data that skeleton data binds to its
// displays). The owner's dispose returns the object to its pool at once when nothing uses it, else
// when its last user lets go, so no live armature ever reads pooled or freed data. Main thread only.
#include "dragonBones/runtime/core/BaseObject.h"

namespace dragonBones {

class SharedData : public BaseObject {
public:
    void addUser() { ++_userCount; }
    // Returns the object to its pool when it was disposed and this was its last user.
    void removeUser();
    unsigned getUserCount() const { return _userCount; }

    // The owner lets go: pooled now when unused, else when the last user lets go.
    void disposeWhenUnused();
    // An owner takes the object (back): a pending dispose is cancelled.
    void cancelDispose() { _disposed = false; }

protected:
    SharedData() = default;
    void _onClear() override;

private:
    unsigned _userCount = 0;
    bool _disposed = false;
};

} // namespace dragonBones
