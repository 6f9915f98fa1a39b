#pragma once

#include "spine/spine.h"

// The engine's attachment loader: the runtime's atlas loader, plus the render data
// (spine::AttachmentVertices) it gives every region and mesh attachment once the reader has filled it.
struct EngineAttachmentLoader {
    spAttachmentLoader super;
    spAtlasAttachmentLoader* atlasAttachmentLoader;
};

spAttachmentLoader* EngineAttachmentLoader_create(spAtlas* atlas);

namespace spine {
// Links the engine's texture and file hooks for the runtime (RuntimeGlue.cpp).
void linkRuntimeGlue();
} // namespace spine
