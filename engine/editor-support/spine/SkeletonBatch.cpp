/*
 * Gives skeleton drawing a store of triangle commands that stay valid after the caller's vertices
 * change. addCommand copies the vertices into the current slot of a linked list, queues that
 * slot's command with the renderer and moves on, adding a slot when the list ends. A listener on
 * the director's after-draw event calls rewind(). The shared instance is created on first use and
 * lasts until destroyInstance.
 */
#include "editor-support/spine/SkeletonBatch.h"

#include "core/base/Director.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "renderer/Renderer.h"
#include "renderer/VertexTypes.h"

#include <cstdlib>
#include <cstring>

namespace spine {

namespace {

SkeletonBatch* s_sharedSkeletonBatch = nullptr;

} // namespace

SkeletonBatch* SkeletonBatch::getInstance()
{
    if (!s_sharedSkeletonBatch) {
        s_sharedSkeletonBatch = new SkeletonBatch();
    }
    return s_sharedSkeletonBatch;
}

// Does nothing harmful without an instance; a later getInstance builds a new one.
void SkeletonBatch::destroyInstance()
{
    delete s_sharedSkeletonBatch;
    s_sharedSkeletonBatch = nullptr;
}

SkeletonBatch::SkeletonBatch() : _firstCommand(new Command()), _command(_firstCommand)
{
    qf::EventDispatcher* dispatcher = qf::Director::getInstance()->getEventDispatcher();
    if (dispatcher) {
        _afterDrawListener = dispatcher->addCustomEventListener(qf::Director::EVENT_AFTER_DRAW,
                                                                [this](qf::EventCustom*) { rewind(); });
        // Kept so that only this listener is taken out again, whatever else listens to the event.
        if (_afterDrawListener) {
            _afterDrawListener->retain();
        }
    }
}

// The listener captures this, so it is taken out of the dispatcher before the slots are freed.
SkeletonBatch::~SkeletonBatch()
{
    if (_afterDrawListener) {
        qf::EventDispatcher* dispatcher = qf::Director::getInstance()->getEventDispatcher();
        if (dispatcher) {
            dispatcher->removeEventListener(_afterDrawListener);
        }
        _afterDrawListener->release();
    }
    Command* command = _firstCommand;
    while (command) {
        Command* next = command->next;
        delete command;
        command = next;
    }
}

void SkeletonBatch::addCommand(qf::Renderer* renderer, float globalOrder, GLuint textureID,
                               qf::GLProgramState* glProgramState, GLenum blendSrc, GLenum blendDst,
                               const qf::TrianglesCommand::Triangles& triangles, const qf::Mat4& transform,
                               uint32_t flags)
{
    Command* command = _command;
    // A slot that is used again still holds the vertices of its earlier use.
    if (command->triangles->vertices) {
        free(command->triangles->vertices);
        command->triangles->vertices = nullptr;
    }
    const size_t bytes = sizeof(qf::V3F_C4B_T2F) * static_cast<size_t>(triangles.vertexCount);
    // malloc(0) may return null, so an empty batch asks for one byte.
    command->triangles->vertices = static_cast<qf::V3F_C4B_T2F*>(malloc(bytes > 0 ? bytes : 1));
    if (bytes > 0 && triangles.vertices) {
        memcpy(command->triangles->vertices, triangles.vertices, bytes);
    }
    command->triangles->vertexCount = triangles.vertexCount;
    command->triangles->indexCount = triangles.indexCount;
    // Indices are shared, not copied: the caller's array must stay valid until the renderer has
    // drawn the command.
    command->triangles->indices = triangles.indices;
    command->trianglesCommand->init(globalOrder, textureID, glProgramState, qf::BlendFunc{blendSrc, blendDst},
                                    *command->triangles, transform, flags);
    // Without a renderer the slot is filled and used up, but nothing is queued.
    if (renderer) {
        renderer->addCommand(command->trianglesCommand);
    }
    // The next slot is made before moving on, so _command is never null here. Three calls on a new
    // batch leave four slots, the last one waiting.
    if (!command->next) {
        command->next = new Command();
    }
    _command = command->next;
}

// Counts the waiting slot as well, so a new batch answers 1.
int SkeletonBatch::slotCount() const
{
    int count = 0;
    for (const Command* command = _firstCommand; command; command = command->next) {
        ++count;
    }
    return count;
}

SkeletonBatch::Command::Command()
    : trianglesCommand(new qf::TrianglesCommand()), triangles(new qf::TrianglesCommand::Triangles())
{
}

SkeletonBatch::Command::~Command()
{
    if (triangles->vertices) {
        // Paired with the malloc in addCommand; the borrowed indices are left alone.
        free(triangles->vertices);
    }
    delete triangles;
    delete trianglesCommand;
}

} // namespace spine
