#pragma once

// Conversions between script values and engine types, shared by every binding.
//
// seval_to_X (const se::Value&, X* out) -> bool: whether the value had the expected shape. The
// output is always written: the converted value, or the kind's default on failure (containers are
// cleared; containers keep what they held before on success, the new elements follow).
// X_to_seval (const X&, se::Value* ret) -> bool: records become new plain objects, containers new
// arrays or objects. ret holds every object a conversion makes rooted (autoRootUnroot), so that it
// survives collections while only native code holds it (building the next argument, say); the
// root goes with the value once script has the object.
// Main thread only, with a running script engine. Nothing here throws into script.

#include "core/base/Data.h"
#include "core/base/Value.h"
#include "core/math/AffineTransform.h"
#include "core/math/BlendFunc.h"
#include "core/math/Colors.h"
#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "core/math/Vec2.h"
#include "core/math/Vec3.h"
#include "core/math/Vec4.h"
#include "scripting/script-engine/Value.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qf {
class Acceleration;
struct FontDefinition;
struct TTFConfig;
struct Uniform;
namespace network {
struct DownloaderHints;
class DownloadTask;
} // namespace network
namespace extension {
struct ManifestAsset;
} // namespace extension
} // namespace qf

// Numbers, booleans and strings from script. The integer readers accept numbers (truncated toward
// zero and clamped to the target's range) and booleans (1 or 0); everything else gives 0 and false.
bool seval_to_int32(const se::Value& v, int32_t* ret);
bool seval_to_uint32(const se::Value& v, uint32_t* ret);
bool seval_to_int16(const se::Value& v, int16_t* ret);
bool seval_to_uint16(const se::Value& v, uint16_t* ret);
bool seval_to_int8(const se::Value& v, int8_t* ret);
bool seval_to_uint8(const se::Value& v, uint8_t* ret);
// Numbers only.
bool seval_to_float(const se::Value& v, float* ret);
bool seval_to_double(const se::Value& v, double* ret);
bool seval_to_long(const se::Value& v, long* ret);
bool seval_to_ulong(const se::Value& v, unsigned long* ret);
// Never fails: numbers are true unless their 32-bit integer reading is 0, strings unless empty,
// objects always, undefined and null never.
bool seval_to_boolean(const se::Value& v, bool* ret);
// The text of any value as script converts it; false (and empty text) when that conversion throws:
// an object whose toString throws, a symbol. A lone surrogate reads as U+FFFD.
bool seval_to_std_string(const se::Value& v, std::string* ret);

// Numbers, booleans and strings to script; always true. Integers wider than 32 bits keep their
// value exactly up to 2^53 (beyond that, the nearest double).
bool int32_to_seval(const int32_t& v, se::Value* ret);
bool uint32_to_seval(const uint32_t& v, se::Value* ret);
bool int16_to_seval(const int16_t& v, se::Value* ret);
bool int8_to_seval(const int8_t& v, se::Value* ret);
bool uint8_to_seval(const uint8_t& v, se::Value* ret);
bool float_to_seval(const float& v, se::Value* ret);
bool double_to_seval(const double& v, se::Value* ret);
bool boolean_to_seval(const bool& v, se::Value* ret);
bool long_to_seval(const long& v, se::Value* ret);
bool ssize_to_seval(const ssize_t& v, se::Value* ret);
bool ulong_to_seval(const unsigned long& v, se::Value* ret);
bool longlong_to_seval(const long long& v, se::Value* ret);
bool std_string_to_seval(const std::string& v, se::Value* ret);

// Math records. From script the value must be an object whose named properties all exist (own or
// inherited) and are numbers. Colours travel to and from script with components from 0 to 255.
bool seval_to_Vec2(const se::Value& v, qf::Vec2* ret);
bool seval_to_Vec3(const se::Value& v, qf::Vec3* ret);
bool seval_to_Vec4(const se::Value& v, qf::Vec4* ret);
bool seval_to_Size(const se::Value& v, qf::Size* ret);
bool seval_to_Rect(const se::Value& v, qf::Rect* ret);
bool seval_to_Color3B(const se::Value& v, qf::Color3B* ret);
bool seval_to_Color4B(const se::Value& v, qf::Color4B* ret);
bool seval_to_Color4F(const se::Value& v, qf::Color4F* ret);
// Where the last of these record conversions that failed stopped: the key it found missing (or
// undefined), or holding something else than a number; a null key when the value was no object.
// For the binding frame's messages; main thread only.
struct RecordMiss {
    const char* key = nullptr;
    bool present = false;
};
RecordMiss lastRecordMiss();
// An array of 16 numbers in storage (column-major) order; the identity on failure.
bool seval_to_Mat4(const se::Value& v, qf::Mat4* ret);
bool seval_to_blendfunc(const se::Value& v, qf::BlendFunc* ret);

bool Vec2_to_seval(const qf::Vec2& v, se::Value* ret);
bool Size_to_seval(const qf::Size& v, se::Value* ret);
bool Rect_to_seval(const qf::Rect& v, se::Value* ret);
// With "a" 255.
bool Color3B_to_seval(const qf::Color3B& v, se::Value* ret);
bool Color4B_to_seval(const qf::Color4B& v, se::Value* ret);
bool Color4F_to_seval(const qf::Color4F& v, se::Value* ret);
bool Mat4_to_seval(const qf::Mat4& v, se::Value* ret);
bool AffineTransform_to_seval(const qf::AffineTransform& v, se::Value* ret);
bool blendfunc_to_seval(const qf::BlendFunc& v, se::Value* ret);

// qf::Value trees. From script: numbers become DOUBLE, arrays VECTOR, other objects MAP; a cyclic
// or too deeply nested object fails. A typed array (Float16Array included) is the VECTOR of its
// elements as DOUBLE, read from its bytes (a BigInt64Array or BigUint64Array fails); where a map is
// required it fails.
// Map readers keep an entry already present under a key.
bool seval_to_qfvalue(const se::Value& v, qf::Value* ret);
bool seval_to_qfvaluemap(const se::Value& v, qf::ValueMap* ret);
bool seval_to_qfvaluevector(const se::Value& v, qf::ValueVector* ret);
// Only keys made of decimal digits whose value fits an int; the others are skipped.
bool seval_to_qfvaluemapintkey(const se::Value& v, qf::ValueMapIntKey* ret);
// BYTE values cannot be converted: false.
bool qfvalue_to_seval(const qf::Value& v, se::Value* ret);
bool qfvaluevector_to_seval(const qf::ValueVector& v, se::Value* ret);
// Entries with an empty key are left out.
bool qfvaluemap_to_seval(const qf::ValueMap& v, se::Value* ret);
bool qfvaluemapintkey_to_seval(const qf::ValueMapIntKey& v, se::Value* ret);

// Standard containers.
bool seval_to_std_vector_string(const se::Value& v, std::vector<std::string>* ret);
bool seval_to_std_vector_Vec2(const se::Value& v, std::vector<qf::Vec2>* ret);
bool seval_to_std_vector_Vec3(const se::Value& v, std::vector<qf::Vec3>* ret);
// An array of numbers.
bool seval_to_std_vector_float(const se::Value& v, std::vector<float>* ret);
// Undefined or null give an empty map; an object its enumerable properties, each value's text as
// seval_to_std_string gives it (one that cannot be read or converted fails the whole map). A typed
// array fails.
bool seval_to_std_map_string_string(const se::Value& v, std::map<std::string, std::string>* ret);
bool std_vector_string_to_seval(const std::vector<std::string>& v, se::Value* ret);
bool std_vector_float_to_seval(const std::vector<float>& v, se::Value* ret);

// Bytes: a copy of a typed array's bytes; to script a new Uint8Array with a copy.
bool seval_to_Data(const se::Value& v, qf::Data* ret);
bool Data_to_seval(const qf::Data& v, se::Value* ret);

// Records of other subsystems.
bool seval_to_FontDefinition(const se::Value& v, qf::FontDefinition* ret);
bool FontDefinition_to_seval(const qf::FontDefinition& v, se::Value* ret);
// Leaves the fields of missing properties as they were. The custom glyph text it stores stays
// valid for the rest of the process.
bool seval_to_TTFConfig(const se::Value& v, qf::TTFConfig* ret);
bool seval_to_Acceleration(const se::Value& v, qf::Acceleration* ret);
bool Acceleration_to_seval(const qf::Acceleration& v, se::Value* ret);
// Leaves the fields of missing (undefined) properties as they were; a property holding another type
// (or one that cannot be read) fails, with every field zero and *wrongKey (when given) naming it.
bool seval_to_DownloaderHints(const se::Value& v, qf::network::DownloaderHints* ret,
                              const char** wrongKey = nullptr);
bool DownloadTask_to_seval(const qf::network::DownloadTask& v, se::Value* ret);
bool ManifestAsset_to_seval(const qf::extension::ManifestAsset& v, se::Value* ret);
bool uniform_to_seval(const qf::Uniform& v, se::Value* ret);
