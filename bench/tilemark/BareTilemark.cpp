/*
 * Scrolls over a tile map with plain GL ES 2 and records how long each frame takes. The map file
 * is unpacked into one grid of cells per layer, and the visible cells of each grid become a list
 * of quads in map coordinates. Those lists are rebuilt only when the view reaches another column
 * or row; in between, a single uniform moves the picture. Each layer with visible quads is drawn
 * by its own call, straight from the program's memory, with one index list shared by all.
 */
#include "BareTilemark.h"

#include "BareGl.h"
#include "TilemapFiles.h"

#include "../CallgrindMarks.h"

#include "core/base/Base64.h"

#include <GLES2/gl2.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace tilemap_bench;

// u_offset is the map position shown at the view's bottom left corner: with an offset of 100, a
// vertex at x = 100 lands on -1 and one at x = 1060 on 1.
const char* const kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
uniform vec2 u_offset;
varying vec2 v_texCoord;
void main() {
    gl_Position = vec4((a_position.x - u_offset.x) / 480.0 - 1.0, (a_position.y - u_offset.y) / 320.0 - 1.0, 0.0, 1.0);
    v_texCoord = a_texCoord;
}
)";

const char* const kFragmentShader = R"(
precision mediump float;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord);
}
)";

struct Vertex {
    float x, y, u, v;
};

// The map's side and its layers' grids, read from the file as the engine reads it.
bool readMap(const std::string& path, int* side, std::vector<std::vector<uint32_t>>* grids)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string xml = text.str();
    // The first width attribute in the text is taken as the map's, and the number begins 8
    // characters on, after the space, the name, the equals sign and the quote. A file that cannot
    // be read gives empty text and ends here. Only the width is read, so the map has to be square.
    const size_t width = xml.find(" width=\"");
    if (width == std::string::npos) {
        return false;
    }
    *side = std::atoi(xml.c_str() + width + 8);
    const size_t cells = static_cast<size_t>(*side) * static_cast<size_t>(*side);
    const std::string open = "compression=\"zlib\">";
    // Each match opens one layer's data. Searching again from at + 1 moves on to the next layer,
    // and the grids keep the file's order.
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const size_t begin = at + open.size();
        const size_t end = xml.find("</data>", begin);
        unsigned char* packed = nullptr;
        const int length = qf::base64Decode(reinterpret_cast<const unsigned char*>(xml.data() + begin),
                                            static_cast<unsigned int>(end - begin), &packed);
        std::vector<uint32_t> grid(cells);
        // On entry this is the room in bytes, four for each cell: a side of 100 gives 40000. Data
        // that unpacks to more makes uncompress fail instead of writing past the grid.
        uLongf size = static_cast<uLongf>(cells * 4);
        const int inflated = uncompress(reinterpret_cast<Bytef*>(grid.data()), &size, packed, static_cast<uLong>(length));
        // The decoded buffer is owned here and freed before the result is tested, so both outcomes
        // release it.
        std::free(packed);
        if (inflated != Z_OK) {
            return false;
        }
        grids->push_back(std::move(grid));
    }
    return !grids->empty();
}

} // namespace

bool runBareTilemark(const std::string& mapFile, bool headless, const RunLength& length, FrameTimes* times)
{
    int side = 0;
    std::vector<std::vector<uint32_t>> grids;
    // The map is read before the window opens, so a bad file fails without one.
    if (!readMap(mapFile, &side, &grids)) {
        return false;
    }
    BareWindow bare;
    if (!openBareWindow("tilemark (bare)", headless, &bare)) {
        return false;
    }
    const GLuint program = useBareProgram(kVertexShader, kFragmentShader, {"a_position", "a_texCoord"});
    if (!program) {
        return false;
    }
    const std::vector<unsigned char> pixels = tilesetPixels();
    makeBareTexture(pixels.data(), kTilesetSide, kTilesetSide);
    // These act on the texture still bound by the call above. Nearest filtering keeps a tile from
    // picking up colours of its neighbours in the tileset.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const GLint offset = glGetUniformLocation(program, "u_offset");
    std::vector<uint16_t> indices;
    std::vector<std::vector<Vertex>> vertices(grids.size());

    View view;
    // -1 stands for nothing built yet and makes the first frame build its quads.
    int builtColumn = -1;
    int builtRow = -1;
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    for (int frame = 0; frame < length.warmUp + length.measured; ++frame) {
        // Instruction counting begins after the warm-up, so set-up and the first frames stay out
        // of the profile.
        if (frame == length.warmUp) {
            CALLGRIND_START_INSTRUMENTATION;
        }
        const Clock::time_point start = Clock::now();
        view.step(side);
        const int column = view.column();
        const int row = view.row(side);
        // Moving within one cell leaves the same cells in view, so the old quads still serve with
        // a new offset.
        if (column != builtColumn || row != builtRow) {
            for (size_t layer = 0; layer < grids.size(); ++layer) {
                std::vector<Vertex>& quads = vertices[layer];
                quads.clear();
                forEachCellInView(grids[layer].data(), side, column, row,
                                  [&quads](float x, float y, float left, float right, float top, float bottom) {
                                      // x and y are the cell's lower left corner. The corners go
                                      // top left, bottom left, top right, bottom right, as the
                                      // index pattern below expects.
                                      quads.push_back({x, y + kTile, left, top});
                                      quads.push_back({x, y, left, bottom});
                                      quads.push_back({x + kTile, y + kTile, right, top});
                                      quads.push_back({x + kTile, y, right, bottom});
                                  });
                // The list only grows, to fit the largest layer so far. With 6 indices present and
                // 8 vertices to draw, 12 are needed: first is 4, and 4, 5, 6, 7, 6, 5 are added.
                // Sixteen-bit indices reach 16384 quads in a layer.
                while (indices.size() < quads.size() / 4 * 6) {
                    const auto first = static_cast<uint16_t>(indices.size() / 6 * 4);
                    for (const uint16_t corner : {0, 1, 2, 3, 2, 1}) {
                        indices.push_back(static_cast<uint16_t>(first + corner));
                    }
                }
            }
            builtColumn = column;
            builtRow = row;
        }
        glClear(GL_COLOR_BUFFER_BIT);
        glUniform2f(offset, view.x, view.y);
        // Layers are blended in file order, so later ones cover earlier ones.
        for (const std::vector<Vertex>& quads : vertices) {
            // An empty list has no first element for the pointers below.
            if (quads.empty()) {
                continue;
            }
            // No buffer object is bound in this function, so these are real addresses that GL
            // reads during the draw call. They are set again for each layer because each has its
            // own list.
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &quads[0].x);
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &quads[0].u);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads.size() / 4 * 6), GL_UNSIGNED_SHORT, indices.data());
        }
        bare.window->swapWindow();
        glFinish();
        if (frame >= length.warmUp) {
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            times->frameMs.push_back(ms);
            times->glMs.push_back(ms);
            times->scriptMs.push_back(0.0);
            times->engineMs.push_back(0.0);
        }
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    times->drawCalls = static_cast<unsigned>(grids.size());
    return true;
}
