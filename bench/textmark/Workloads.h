#pragma once

// The textmark's workloads, in the order compare.sh runs them. The same names are read by main.js and
// love/main.lua.

#include <cstring>

enum class WorkloadKind { LABELS, PARTICLES };

struct Workload {
    const char* name;
    WorkloadKind kind;
    bool changing;  // labels: a new text every frame
    bool shadow;    // labels: a drop shadow
};

constexpr Workload kWorkloads[] = {
    {"ttf-changing", WorkloadKind::LABELS, true, false},
    {"ttf-fixed", WorkloadKind::LABELS, false, false},
    {"bmfont-changing", WorkloadKind::LABELS, true, false},
    {"bmfont-fixed", WorkloadKind::LABELS, false, false},
    {"bmfont-shadow", WorkloadKind::LABELS, false, true},
    {"particles", WorkloadKind::PARTICLES, false, false},
};

constexpr int kLabels = 200;
constexpr int kLabelColumns = 7;
constexpr int kFirstNumber = 1000;
constexpr int kEmitters = 20;
constexpr int kParticlesPerEmitter = 500;
constexpr int kTextmarkWarmUpFrames = 180;

// Null when there is no workload of that name.
inline const Workload* findWorkload(const char* name)
{
    for (const Workload& workload : kWorkloads) {
        if (std::strcmp(workload.name, name) == 0) {
            return &workload;
        }
    }
    return nullptr;
}
