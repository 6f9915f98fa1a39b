#pragma once

#include "core/base/Ref.h"
#include "renderer/RenderCommand.h"

#include <unordered_map>
#include <vector>

namespace qf {

class Renderer;

// The pool of render-queue ids handed to group commands. Created and owned by the renderer (group
// commands retain it while they hold an id); ids are recycled, queues are never destroyed.
// Main thread only.
class GroupCommandManager : public Ref {
public:
    explicit GroupCommandManager(Renderer* renderer);
    ~GroupCommandManager() override;

    // A recycled id, or a new render queue of the renderer; -1 once the renderer is gone.
    int getGroupID();
    void releaseGroupID(int groupID);

private:
    friend class Renderer;

    // The renderer's destructor calls it: group commands may outlive it.
    void detachRenderer() { _renderer = nullptr; }

    Renderer* _renderer;
    std::unordered_map<int, bool> _idInUse;
    std::vector<int> _freeIDs;
};

// Makes the renderer walk a render queue of its own at this command's place: a node initialises the
// command, adds it, pushes its queue id on the renderer, visits its children (whose commands land in
// that queue) and pops it. Holds its queue id, taken from the director's renderer, for its whole life.
// Main thread only.
class GroupCommand : public RenderCommand {
public:
    GroupCommand();
    // A copy for one visit: a queue of its own, from the same pool.
    GroupCommand(const GroupCommand& other);
    ~GroupCommand() override;

    // Stores the global order; the id stays the same.
    void init(float globalOrder);

    int getRenderQueueID() const { return _renderQueueID; }

private:
    GroupCommandManager* _manager = nullptr;
    int _renderQueueID = -1;
};

} // namespace qf
