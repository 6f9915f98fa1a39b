/*
 * Lends render-queue ids to group commands and takes them back for reuse. A command takes an id
 * when it is built or copied and returns it when destroyed, and the reference it holds on the pool
 * keeps that possible after the renderer is gone. A new queue is made only when no returned id is
 * free.
 */
#include "renderer/GroupCommand.h"

#include "core/base/Director.h"
#include "renderer/Renderer.h"

namespace qf {

GroupCommandManager::GroupCommandManager(Renderer* renderer) : _renderer(renderer) {}

GroupCommandManager::~GroupCommandManager() = default;

int GroupCommandManager::getGroupID()
{
    if (!_renderer) {
        return -1;
    }
    int groupID;
    if (_freeIDs.empty()) {
        groupID = _renderer->createRenderQueue();
    } else {
        groupID = _freeIDs.back();
        _freeIDs.pop_back();
    }
    _idInUse[groupID] = true;
    return groupID;
}

void GroupCommandManager::releaseGroupID(int groupID)
{
    if (groupID < 0) {
        return;
    }
    _idInUse[groupID] = false;
    _freeIDs.push_back(groupID);
}

GroupCommand::GroupCommand()
{
    _type = Type::GROUP;
    Director* director = Director::getInstance();
    Renderer* renderer = director ? director->getRenderer() : nullptr;
    _manager = renderer ? renderer->getGroupCommandManager() : nullptr;
    if (_manager) {
        // The id goes back to this pool even when the renderer is gone by then.
        _manager->retain();
        _renderQueueID = _manager->getGroupID();
    }
}

GroupCommand::GroupCommand(const GroupCommand& other) : RenderCommand(other), _manager(other._manager)
{
    if (_manager) {
        _manager->retain();
        _renderQueueID = _manager->getGroupID();
    }
}

GroupCommand::~GroupCommand()
{
    if (_manager) {
        _manager->releaseGroupID(_renderQueueID);
        _manager->release();
    }
}

void GroupCommand::init(float globalOrder)
{
    _globalOrder = globalOrder;
    if (_manager) {
        _manager->releaseGroupID(_renderQueueID);
        // The free ids form a stack, so while the renderer lives the id just released is the one
        // taken: 4 goes in and 4 comes out.
        _renderQueueID = _manager->getGroupID();
    }
}

} // namespace qf
