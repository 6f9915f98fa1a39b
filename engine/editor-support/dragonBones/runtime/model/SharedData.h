#pragma once

// Parsed data that factories keep and live armatures read: skeleton data (read by every armature
// built from it) and atlases (read through the texture data that skeleton data binds to its
// displays). Each factory entry holding the object is one owner, each armature or skeleton data
// reading it one user, and a host that hands the object out (a script binding) may hold it.
// When the last owner disposes of the object, it returns to its pool at once if nothing uses it,
// else when its last user lets go; holds do not keep it. When the last owner lets go without
// disposing, the object returns to its pool once no user and no hold is left. An owner taking the
// object back cancels either. An object a factory parses but does not store is handed out: it has
// no owner and one hold, the caller's. So no factory, live armature or host ever reads pooled or
// freed data, and data that nothing can reach any more is not kept. Main thread only.
#include "dragonBones/runtime/core/BaseObject.h"

#include <functional>

namespace dragonBones {

class SharedData : public BaseObject {
public:
    // Called when the last owner lets go of an object without disposing it (released true: a host
    // that handed it out takes a hold now, or it goes as soon as nothing uses it) and when an owner
    // takes such an object back (released false).
    static void setReleaseCallback(const std::function<void(SharedData*, bool released)>& callback);

    void addUser() { ++_userCount; }
    // Returns the object to its pool when no owner holds it and this was its last user.
    void removeUser();
    unsigned getUserCount() const { return _userCount; }

    void addHold() { ++_holdCount; }
    // Returns the object to its pool when it was let go without disposal, unused, and this was its
    // last hold.
    void removeHold();

    // An owner takes the object (back): a pending return to the pool is cancelled.
    void addOwner();
    // An owner lets go, disposing of the object or not (see above).
    void removeOwner(bool dispose);

    // A new object goes to its caller instead of an owner: it is held once, for the caller, who
    // gives that hold back (removeHold) or hands it on (a factory taking the object as owner
    // keeps it whatever the holds do).
    void handOut();
    // Whether no owner holds the object any more, or ever did, and it was not disposed of: it
    // lives only as long as users and holds keep it.
    bool isReleased() const { return _fate == Fate::Released; }

protected:
    SharedData() = default;
    void _onClear() override;

private:
    enum class Fate : unsigned char { Kept, Released, Disposed };

    void returnToPoolWhenUnneeded();

    unsigned _userCount = 0;
    unsigned _ownerCount = 0;
    unsigned _holdCount = 0;
    Fate _fate = Fate::Kept;
};

} // namespace dragonBones
