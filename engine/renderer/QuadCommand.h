#pragma once

#include "renderer/TrianglesCommand.h"

#include <vector>

namespace qf {

// Draws quads with the indices of one array shared by every quad command, grown on demand up to
// 65536 indices (10922 quads); the renderer repeats the pattern for quads beyond that. The quads are
// not owned. Main thread only.
class QuadCommand : public TrianglesCommand {
public:
    QuadCommand();
    // A copy for one visit shares the index bookkeeping of the command it was copied from: an array
    // it has replaced goes to that command, which outlives the copy and the frame's other commands.
    QuadCommand(const QuadCommand& other);
    // Frees the shared index arrays this command replaced; the current shared array is never freed.
    ~QuadCommand() override;

    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, BlendFunc blendFunc,
              V3F_C4B_T2F_Quad* quads, int quadCount, const Mat4& modelView, uint32_t flags);
    // With the texture's GL name, and its alpha texture's.
    void init(float globalOrder, Texture2D* texture, GLProgramState* glProgramState, BlendFunc blendFunc,
              V3F_C4B_T2F_Quad* quads, int quadCount, const Mat4& modelView, uint32_t flags);

    // The number of indices this command last required the shared array to hold; -1 before its first init.
    int getIndexSize() const { return _indexOwner->_indexSize; }
    // The shared array's capacity in indices; -1 until the first quad command is initialised.
    static int getSharedIndexCapacity();

protected:
    // Grows the shared array to hold indicesNeeded (keeping the replaced array alive in this command)
    // and writes the quad pattern over all of it.
    void reIndex(int indicesNeeded);

    int _indexSize = -1;
    std::vector<uint16_t*> _retiredIndexArrays;
    // The command whose index size and retired arrays this one's are: itself, or the one a copy was
    // made from.
    QuadCommand* _indexOwner = this;
};

} // namespace qf
