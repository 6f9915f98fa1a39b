#pragma once

#include "core/math/Mat4.h"
#include "renderer/TrianglesCommand.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace qf {
class EventListenerCustom;
class GLProgramState;
class Renderer;
} // namespace qf

namespace spine {

// The process-wide pool of draw slots through which skeleton renderers hand their attachments to the
// renderer. Each slot keeps its own copy of the vertices it was given, so a caller may rewrite its
// arrays right after submitting; the pool rewinds when the director has drawn the frame. Main thread
// only.
class SkeletonBatch {
public:
    static SkeletonBatch* getInstance();
    // Deletes the shared batch, when one exists.
    static void destroyInstance();

    virtual ~SkeletonBatch();

    // Records one draw of triangles (vertices copied, indices borrowed) and submits it to renderer.
    void addCommand(qf::Renderer* renderer, float globalOrder, GLuint textureID, qf::GLProgramState* glProgramState,
                    GLenum blendSrc, GLenum blendDst, const qf::TrianglesCommand::Triangles& triangles,
                    const qf::Mat4& transform, uint32_t flags);

    // Slots in the chain (filled ones plus the spare one); for tests and diagnostics.
    int slotCount() const;

protected:
    SkeletonBatch();

private:
    class Command {
    public:
        Command();
        virtual ~Command();
        qf::TrianglesCommand* trianglesCommand;
        qf::TrianglesCommand::Triangles* triangles;
        Command* next = nullptr;
    };

    void rewind() { _command = _firstCommand; }

    Command* _firstCommand;
    Command* _command;
    qf::EventListenerCustom* _afterDrawListener = nullptr;
};

} // namespace spine
