#pragma once

// Parsed data that factories keep and live armatures read: skeleton data (read by every armature
// built from it) and atlases (read through the texture data that skeleton data binds to its
// displays). Each factory entry holding the object is one owner. When the last owner disposes of
// it, the object returns to its pool at once if nothing uses it, else when its last user lets go,
// so no factory or live armature ever reads pooled or freed data. Main thread only.
#include "dragonBones/runtime/core/BaseObject.h"

namespace dragonBones {

class SharedData : public BaseObject {
public:
    void addUser() { ++_userCount; }
    // Returns the object to its pool when it was disposed and this was its last user.
    void removeUser();
    unsigned getUserCount() const { return _userCount; }

    // An owner takes the object (back): a pending dispose is cancelled.
    void addOwner();
    // An owner lets go. Disposing, the last owner has the object pooled now when unused, else when
    // its last user lets go; otherwise the object is left to whoever holds it.
    void removeOwner(bool dispose);

protected:
    SharedData() = default;
    void _onClear() override;

private:
    unsigned _userCount = 0;
    unsigned _ownerCount = 0;
    bool _disposed = false;
};

} // namespace dragonBones
