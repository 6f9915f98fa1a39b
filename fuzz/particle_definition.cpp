// A particle definition file (property-list text, embedded images included) must create a system or
// fail cleanly, and a created system must emit, move and draw its particles into its quads for a few
// frames without reading or writing outside them. Runs on a headless GL ES 2 context.
#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "platform/ios/PropertyList.h"
#include "renderer/TextureCache.h"
#include "scene/particles/ParticleSystemQuad.h"

#include "BenchDirector.h"

#include <cstdint>
#include <cstdlib>

namespace {

qf::Director* director()
{
    static qf::Director* made = []() -> qf::Director* {
        qf::Director* instance = makeBenchDirector(qf::Size(320, 240));
        if (!instance) {
            std::abort();
        }
        return instance;
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qf::Director* running = director();
    qf::Value root;
    if (qf::PropertyList::parse(data, size, &root) && root.getType() == qf::Value::Type::MAP) {
        if (qf::ParticleSystemQuad* system = qf::ParticleSystemQuad::create(root.asValueMap())) {
            if (!system->getTexture() || system->getTotalParticles() > qf::ParticleSystem::kMaxTotalParticles) {
                std::abort();
            }
            for (int frame = 0; frame < 3; ++frame) {
                system->update(0.05f);
            }
            system->addParticles(system->getTotalParticles());
            system->update(0.05f);
            if (system->getParticleCount() < 0 || system->getParticleCount() > system->getTotalParticles()) {
                std::abort();
            }
        }
    }
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    running->getTextureCache()->removeAllTextures();
    return 0;
}
