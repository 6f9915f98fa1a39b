#pragma once

#include "scene/particles/ParticleSystemQuad.h"

namespace qf {

// The built-in effects: particle systems whose initialisation fills in a fixed set of emitter
// parameters (placed after the director's window size) and the built-in soft white dot texture.
// Autoreleased from create; null when initialisation fails. Main thread only, with the GL context.
#define QF_PARTICLE_PRESET(Name)                                                                               \
    class Name : public ParticleSystemQuad {                                                                   \
    public:                                                                                                    \
        static Name* create();                                                                                 \
        static Name* createWithTotalParticles(int numberOfParticles);                                          \
        bool init() override;                                                                                  \
        bool initWithTotalParticles(int numberOfParticles) override;                                           \
    };

QF_PARTICLE_PRESET(ParticleFire)
QF_PARTICLE_PRESET(ParticleFireworks)
QF_PARTICLE_PRESET(ParticleSun)
QF_PARTICLE_PRESET(ParticleGalaxy)
QF_PARTICLE_PRESET(ParticleFlower)
QF_PARTICLE_PRESET(ParticleMeteor)
QF_PARTICLE_PRESET(ParticleSpiral)
QF_PARTICLE_PRESET(ParticleExplosion)
QF_PARTICLE_PRESET(ParticleSmoke)
QF_PARTICLE_PRESET(ParticleSnow)
QF_PARTICLE_PRESET(ParticleRain)

#undef QF_PARTICLE_PRESET

// The built-in particle texture, from the director's texture cache (made on first use); null when it
// cannot be made. Not retained for the caller.
Texture2D* defaultParticleTexture();

} // namespace qf
