/*
 * Manages the memory of a particle system's attribute arrays as one unit. Allocation, release,
 * copying and swapping each pass a small visitor to forEachArray(), so an attribute missing from
 * its list would be missed by all four. allocate() first releases what is held, and count is
 * updated along with the arrays.
 */
#include "scene/particles/ParticleArrays.h"

#include "core/base/NativeMemory.h"

#include <cstdlib>
#include <type_traits>
#include <utility>

namespace qf {

namespace {

// Every array of the records (the same member of each at once), so that allocation, release, copies
// and swaps treat them alike.
template <class Visit, class... Records>
void forEachArray(Visit&& visit, Records&... arrays)
{
    // The visitor gets one pointer per record: one in most calls, the same member of both records
    // in swap(). It receives them by reference and can thus replace the pointers themselves.
    visit(arrays.posx...);
    visit(arrays.posy...);
    visit(arrays.startPosX...);
    visit(arrays.startPosY...);
    visit(arrays.colorR...);
    visit(arrays.colorG...);
    visit(arrays.colorB...);
    visit(arrays.colorA...);
    visit(arrays.deltaColorR...);
    visit(arrays.deltaColorG...);
    visit(arrays.deltaColorB...);
    visit(arrays.deltaColorA...);
    visit(arrays.size...);
    visit(arrays.deltaSize...);
    visit(arrays.rotation...);
    visit(arrays.deltaRotation...);
    visit(arrays.timeToLive...);
    visit(arrays.atlasIndex...);
    visit(arrays.dirX...);
    visit(arrays.dirY...);
    visit(arrays.radialAccel...);
    visit(arrays.tangentialAccel...);
    visit(arrays.angle...);
    visit(arrays.degreesPerSecond...);
    visit(arrays.radius...);
    visit(arrays.deltaRadius...);
}

} // namespace

bool ParticleArrays::allocate(int32_t capacity)
{
    release();
    if (capacity < 0) {
        return false;
    }
    // malloc(0) may give null; one element keeps "allocated" and "empty" apart.
    const size_t elements = capacity > 0 ? static_cast<size_t>(capacity) : 1;
    bool complete = true;
    forEachArray(
        [&](auto*& array) {
            using Element = std::remove_reference_t<decltype(*array)>;
            array = static_cast<Element*>(std::malloc(elements * sizeof(Element)));
            // The visit goes on after a failed block, leaving each pointer either valid or null,
            // so the release() below can free them all.
            complete = complete && array;
            NativeMemory::didAllocate(array ? elements * sizeof(Element) : 0);
        },
        *this);
    if (!complete) {
        release();
        return false;
    }
    count = capacity;
    return true;
}

void ParticleArrays::release()
{
    forEachArray(
        [](auto*& array) {
            std::free(array);
            array = nullptr;
        },
        *this);
    count = 0;
}

void ParticleArrays::copyParticle(int32_t to, int32_t from)
{
    // Indices are not checked; both must lie within the allocated capacity.
    forEachArray([to, from](auto*& array) { array[to] = array[from]; }, *this);
}

void ParticleArrays::swap(ParticleArrays& other)
{
    forEachArray([](auto*& mine, auto*& theirs) { std::swap(mine, theirs); }, *this, other);
    std::swap(count, other.count);
}

} // namespace qf
