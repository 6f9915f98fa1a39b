/*
 * Fills the script global object with native functions: point arithmetic and assert on qf,
 * collector and pointer-map tools on __jsc__, a clock on performance, and platform, version,
 * restart and close functions on the global itself. jsb_register_global_variables installs them
 * and keeps counted handles to four namespace objects, which an after-cleanup hook releases. The
 * native functions take arguments from se::State, put results in its rval, and report failure by
 * returning false. The application's quit handler is stored separately from those handles and is
 * called by close().
 */
#include "scripting/script-engine/GlobalFunctions.h"

#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "core/math/Vec2.h"
#include "platform/ios/Application.h"
#include "scripting/script-engine/Class.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ScriptErrorReport.h"
#include "scripting/script-engine/ScriptLoader.h"
#include "scripting/script-engine/State.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

// One reference each while the machine lives; dropped by the after-cleanup hook.
se::Object* s_qfObject = nullptr;
se::Object* s_jsbObject = nullptr;
se::Object* s_jscObject = nullptr;
se::Object* s_glObject = nullptr;

// The version text reaches scripts through a buffer of this size, terminator and one spare byte
// included.
constexpr size_t kVersionBufferSize = 256;

// A function-local static is built on first use, so a handler can be installed even during static
// initialisation. Returning a reference lets one accessor serve for both reading and replacing the
// handler.
std::function<void()>& applicationQuitHandler()
{
    static std::function<void()> handler;
    return handler;
}

void dropHandle(se::Object** handle)
{
    if (*handle) {
        (*handle)->decRef();
        *handle = nullptr;
    }
}

// The object under name on parent, or a new plain object stored there (not rooted: the property
// keeps it alive). The handle takes one reference.
void getOrCreateObject(se::Object* parent, const char* name, se::Object** handle)
{
    // handle must be null or own a reference on entry. Releasing it first keeps a repeated
    // registration from leaking the object of the previous one.
    dropHandle(handle);
    se::Value existing;
    // A value of another kind under the name, a number for instance, does not count and is
    // replaced below. An existing object gets its extra reference while the local value still
    // holds it.
    if (parent->getProperty(name, &existing) && existing.isObject()) {
        *handle = existing.toObject();
        (*handle)->incRef();
        return;
    }
    *handle = se::Object::createPlainObject();
    parent->setProperty(name, se::Value(*handle));
}

// Returns false so that a caller can log and fail in one expression. line is passed in because
// __LINE__ here would point at this function.
bool reportArgumentError(const char* function, int line)
{
    qf::log("jsb: ERROR: File %s: Line: %d, Function: %s", __FILE__, line, function);
    qf::log("Error processing arguments");
    return false;
}

bool checkArgumentCount(const se::ValueArray& args, size_t expected)
{
    if (args.size() != expected) {
        QF_SCRIPT_ERROR("wrong number of arguments: %d, was expecting %d\n", static_cast<int>(args.size()),
                        static_cast<int>(expected));
        return false;
    }
    return true;
}

// Reads the first Count arguments as points; the argument count must be exactly total.
template <size_t Count>
bool readPoints(const se::ValueArray& args, size_t total, const char* function, int line, qf::Vec2 (&points)[Count])
{
    // total may be larger than Count when further arguments are not points, as in qfpMult, but not
    // smaller: the loop indexes args up to Count and relies on this check.
    if (!checkArgumentCount(args, total)) {
        return false;
    }
    for (size_t i = 0; i < Count; ++i) {
        if (!seval_to_Vec2(args[i], &points[i])) {
            return reportArgumentError(function, line);
        }
    }
    return true;
}

bool setResult(se::State& s, const qf::Vec2& point, const char* function, int line)
{
    return Vec2_to_seval(point, &s.rval()) || reportArgumentError(function, line);
}

// Overload for formulas that give a number. The unused parameters let the macro make the same call
// for points and numbers, leaving the choice to the type of the formula.
bool setResult(se::State& s, float number, const char* /*function*/, int /*line*/)
{
    s.rval().setFloat(number);
    return true;
}

float dot(const qf::Vec2& a, const qf::Vec2& b)
{
    return a.x * b.x + a.y * b.y;
}

float distanceSquared(const qf::Vec2& a, const qf::Vec2& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

qf::Vec2 normalized(qf::Vec2 point)
{
    point.normalize();
    return point;
}

float clampComponent(float value, float boundA, float boundB)
{
    // The bounds may come in either order: 5 between 10 and 0 gives low 0 and high 10 and stays 5.
    // A NaN value fails both comparisons and comes out as high.
    const float low = std::min(boundA, boundB);
    const float high = std::max(boundA, boundB);
    return value < low ? low : (value < high ? value : high);
}

// A point function of Count point arguments whose result (a point or a number) is `formula`,
// written over the points p[0] ... p[Count - 1].
#define QF_POINT_FUNCTION(name, Count, formula)                                                    \
    bool name(se::State& s)                                                                        \
    {                                                                                              \
        qf::Vec2 p[Count];                                                                         \
        return readPoints(s.args(), Count, #name, __LINE__, p) && setResult(s, formula, #name, __LINE__); \
    }                                                                                              \
    SE_BIND_FUNCTION(name)

// The && in the macro evaluates the formula only after readPoints has filled p. Commas inside a
// formula's parentheses do not split macro arguments. Two worked results: qfpProject of (2, 2)
// onto (4, 0) scales by 8 / 16 to (2, 0), and qfpRotate multiplies the points as complex numbers,
// so (1, 0) with (0, 1) gives (0, 1).
QF_POINT_FUNCTION(qfpAdd, 2, p[0] + p[1])
QF_POINT_FUNCTION(qfpDistanceSQ, 2, distanceSquared(p[0], p[1]))
QF_POINT_FUNCTION(qfpDistance, 2, std::sqrt(distanceSquared(p[0], p[1])))
QF_POINT_FUNCTION(qfpSub, 2, p[0] - p[1])
QF_POINT_FUNCTION(qfpNeg, 1, -p[0])
QF_POINT_FUNCTION(qfpMidpoint, 2, (p[0] + p[1]) * 0.5f)
QF_POINT_FUNCTION(qfpDot, 2, dot(p[0], p[1]))
QF_POINT_FUNCTION(qfpCross, 2, p[0].x * p[1].y - p[0].y * p[1].x)
QF_POINT_FUNCTION(qfpPerp, 1, qf::Vec2(-p[0].y, p[0].x))
QF_POINT_FUNCTION(qfpRPerp, 1, qf::Vec2(p[0].y, -p[0].x))
QF_POINT_FUNCTION(qfpProject, 2, p[1] * (dot(p[0], p[1]) / dot(p[1], p[1])))
QF_POINT_FUNCTION(qfpRotate, 2, qf::Vec2(p[0].x * p[1].x - p[0].y * p[1].y, p[0].x * p[1].y + p[0].y * p[1].x))
QF_POINT_FUNCTION(qfpNormalize, 1, normalized(p[0]))
QF_POINT_FUNCTION(qfpClamp, 3,
                  qf::Vec2(clampComponent(p[0].x, p[1].x, p[2].x), clampComponent(p[0].y, p[1].y, p[2].y)))
QF_POINT_FUNCTION(qfpLengthSQ, 1, dot(p[0], p[0]))
QF_POINT_FUNCTION(qfpLength, 1, std::sqrt(dot(p[0], p[0])))

#undef QF_POINT_FUNCTION

// The factor is read as a number whatever its kind.
bool qfpMult(se::State& s)
{
    qf::Vec2 p[1];
    // Only the first argument is a point, hence one slot but a total of 2. That total also
    // guarantees that args()[1] exists when the right side of the && reads it.
    return readPoints(s.args(), 2, "qfpMult", __LINE__, p)
        && setResult(s, p[0] * s.args()[1].toFloat(), "qfpMult", __LINE__);
}
SE_BIND_FUNCTION(qfpMult)

bool qfassert(se::State& s)
{
    if (s.args().empty()) {
        QF_SCRIPT_ERROR("wrong number of arguments: %d, was expecting %d\n", 0, 1);
        return false;
    }
    return true;
}
SE_BIND_FUNCTION(qfassert)

bool jsc_garbageCollect(se::State& /*s*/)
{
    se::ScriptEngine::getInstance()->garbageCollect();
    return true;
}
SE_BIND_FUNCTION(jsc_garbageCollect)

bool jsc_dumpNativePtrToSeObjectMap(se::State& /*s*/)
{
    const auto& map = se::NativePtrToObjectMap::instance();
    qf::log(">>> total: %d, Dump (native -> jsobj) map begin", static_cast<int>(map.size()));

    std::vector<std::pair<std::string, void*>> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) {
        const se::Class* cls = entry.second->_getClass();
        entries.emplace_back(cls ? cls->getName() : "(no class)", entry.first);
    }
    // The parameters are unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a signed char can hold. Names that differ only in case compare equal.
    const auto lowerLess = [](unsigned char a, unsigned char b) { return std::tolower(a) < std::tolower(b); };
    std::sort(entries.begin(), entries.end(), [&lowerLess](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(), lowerLess);
    });
    for (const auto& entry : entries) {
        qf::log("%s: %p", entry.first.c_str(), entry.second);
    }

    qf::log(">>> total: %d, nonRefMap: %d, Dump (native -> jsobj) map end", static_cast<int>(map.size()),
            static_cast<int>(se::NonRefNativePtrCreatedByCtorMap::size()));
    return true;
}
SE_BIND_FUNCTION(jsc_dumpNativePtrToSeObjectMap)

bool JSBCore_platform(se::State& s)
{
    if (!s.args().empty()) {
        QF_SCRIPT_ERROR("Invalid number of arguments in __getPlatform\n");
        return false;
    }
    qf::Application* application = qf::Application::getInstance();
    if (!application) {
        return false;
    }
    s.rval().setInt32(static_cast<int32_t>(application->getTargetPlatform()));
    return true;
}
SE_BIND_FUNCTION(JSBCore_platform)

bool JSBCore_os(se::State& s)
{
    if (!s.args().empty()) {
        QF_SCRIPT_ERROR("Invalid number of arguments in __getOS\n");
        return false;
    }
    s.rval().setString("iOS");
    return true;
}
SE_BIND_FUNCTION(JSBCore_os)

bool JSBCore_version(se::State& s)
{
    if (!s.args().empty()) {
        QF_SCRIPT_ERROR("Invalid number of arguments in __getVersion\n");
        return false;
    }
    const std::string version = qf::qfVersion();
    // Leaves at most 254 characters: 256 less the terminator and the spare byte. A shorter version
    // passes whole, since substr stops at the end.
    s.rval().setString(version.substr(0, kVersionBufferSize - 2));
    return true;
}
SE_BIND_FUNCTION(JSBCore_version)

bool JSB_restartVM(se::State& /*s*/)
{
    qf::Director::getInstance()->restart();
    return true;
}
SE_BIND_FUNCTION(JSB_restartVM)

bool JSB_cleanScript(se::State& /*s*/)
{
    return true;
}
SE_BIND_FUNCTION(JSB_cleanScript)

bool JSB_isObjectValid(se::State& s)
{
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        QF_SCRIPT_ERROR("Invalid number of arguments: %d. Expecting: 1\n", static_cast<int>(args.size()));
        return false;
    }
    // Anything but an object gives the answer false, not an error, and the && keeps it from
    // toObject(). For an object the answer is whether a native pointer is bound to it.
    s.rval().setBoolean(args[0].isObject() && native_conversion::boundNativePointerOf(args[0].toObject()));
    return true;
}
SE_BIND_FUNCTION(JSB_isObjectValid)

// Ends the application the orderly way: the director ends at its next loop, and the application
// shell quits once that has happened; its end cleans the script machine up after the director's
// reset, which the game's scenes and listeners still hear (a save at the end is written). Without a
// shell to quit, the script machine is cleaned up after this frame's draw.
bool JSB_closeWindow(se::State& /*s*/)
{
    qf::Director* director = qf::Director::getInstance();
    director->end();
    if (const std::function<void()>& quit = applicationQuitHandler()) {
        quit();
        return true;
    }
    qf::log("close: no application quit handler is installed; only the director ends");
    // The dispatcher owns the listener; removing it from its own callback takes effect when the
    // dispatch is over.
    qf::EventListenerCustom* listener = qf::EventListenerCustom::create(qf::Director::EVENT_AFTER_DRAW, nullptr);
    if (listener) {
        // The callback is set after creation because it captures the listener itself. It removes
        // the listener before cleaning up, so the captured pointer is not used once cleanup() has
        // run.
        listener->onCustomEvent = [listener](qf::EventCustom*) {
            qf::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
            se::ScriptEngine::getInstance()->cleanup();
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    }
    return true;
}
SE_BIND_FUNCTION(JSB_closeWindow)

bool performance_now(se::State& s)
{
    const auto elapsed = std::chrono::steady_clock::now() - se::ScriptEngine::getInstance()->getStartTime();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    // The integer division drops the part below a microsecond before scaling to milliseconds:
    // 1234567 ns becomes 1234 and then 1.234.
    s.rval().setNumber(static_cast<double>(nanoseconds / 1000) * 0.001);
    return true;
}
SE_BIND_FUNCTION(performance_now)

struct FunctionEntry {
    const char* name;
    JSObjectCallAsFunctionCallback callback;
};

// The strings are the names scripts call, so changing one breaks callers without any compile
// error.
const FunctionEntry kQfFunctions[] = {
    {"pAdd", SE_CALLBACK(qfpAdd)},
    {"pDistanceSQ", SE_CALLBACK(qfpDistanceSQ)},
    {"pDistance", SE_CALLBACK(qfpDistance)},
    {"pSub", SE_CALLBACK(qfpSub)},
    {"pNeg", SE_CALLBACK(qfpNeg)},
    {"pMult", SE_CALLBACK(qfpMult)},
    {"pMidpoint", SE_CALLBACK(qfpMidpoint)},
    {"pDot", SE_CALLBACK(qfpDot)},
    {"pCross", SE_CALLBACK(qfpCross)},
    {"pPerp", SE_CALLBACK(qfpPerp)},
    {"pRPerp", SE_CALLBACK(qfpRPerp)},
    {"pProject", SE_CALLBACK(qfpProject)},
    {"pRotate", SE_CALLBACK(qfpRotate)},
    {"pNormalize", SE_CALLBACK(qfpNormalize)},
    {"pClamp", SE_CALLBACK(qfpClamp)},
    {"pLengthSQ", SE_CALLBACK(qfpLengthSQ)},
    {"pLength", SE_CALLBACK(qfpLength)},
    {"assert", SE_CALLBACK(qfassert)},
};

const FunctionEntry kJscFunctions[] = {
    {"garbageCollect", SE_CALLBACK(jsc_garbageCollect)},
    {"dumpNativePtrToSeObjectMap", SE_CALLBACK(jsc_dumpNativePtrToSeObjectMap)},
};

const FunctionEntry kGlobalFunctions[] = {
    {"__getPlatform", SE_CALLBACK(JSBCore_platform)},
    {"__getOS", SE_CALLBACK(JSBCore_os)},
    {"__getVersion", SE_CALLBACK(JSBCore_version)},
    {"__restartVM", SE_CALLBACK(JSB_restartVM)},
    {"__cleanScript", SE_CALLBACK(JSB_cleanScript)},
    {"__isObjectValid", SE_CALLBACK(JSB_isObjectValid)},
    {"close", SE_CALLBACK(JSB_closeWindow)},
};

template <size_t Count>
void defineFunctions(se::Object* target, const FunctionEntry (&entries)[Count])
{
    for (const FunctionEntry& entry : entries) {
        target->defineFunction(entry.name, entry.callback);
    }
}

// An object property that must hold an object; null otherwise. The value keeps it alive.
se::Object* objectProperty(se::Object* parent, const char* name, se::Value* holder)
{
    return parent->getProperty(name, holder) && holder->isObject() ? holder->toObject() : nullptr;
}

} // namespace

// Has to run before the namespace accessors return anything. Namespace objects already on the
// global are reused and extended, while performance is replaced. The result is true in every case.
bool jsb_register_global_variables(se::Object* global)
{
    // Not a binding body: what the required file throws is thrown on into the caller.
    global->defineFunction("require", jsb_require);

    getOrCreateObject(global, "qf", &s_qfObject);
    defineFunctions(s_qfObject, kQfFunctions);

    getOrCreateObject(global, "jsb", &s_jsbObject);
    getOrCreateObject(global, "__jsc__", &s_jscObject);
    getOrCreateObject(global, "gl", &s_glObject);

    defineFunctions(s_jscObject, kJscFunctions);
    defineFunctions(global, kGlobalFunctions);

    se::Object* performance = se::Object::createPlainObject();
    performance->defineFunction("now", SE_CALLBACK(performance_now));
    global->setProperty("performance", se::Value(performance));
    // The property keeps the object from here on, so the reference from creation can go. Releasing
    // it before setProperty could free the object too early.
    performance->decRef();

    // The handles belong to one script machine. Dropping them here leaves null pointers, so a
    // later registration starts afresh and the accessors do not hand out objects of the machine
    // that ended.
    se::ScriptEngine::getInstance()->addAfterCleanupHook([] {
        dropHandle(&s_qfObject);
        dropHandle(&s_jsbObject);
        dropHandle(&s_jscObject);
        dropHandle(&s_glObject);
    });
    return true;
}

// The pointer is borrowed, and null before registration and after the cleanup hook. A caller that
// keeps it needs its own reference.
se::Object* jsb_qf_namespace_object()
{
    return s_qfObject;
}

se::Object* jsb_gl_object()
{
    return s_glObject;
}

// Puts the function found at qf.Class.extend on the object className in namespace ns, as its
// extend property. Returns false if a link in either chain is missing.
bool jsb_set_extend_property(const char* ns, const char* className)
{
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    if (!global) {
        return false;
    }
    se::Value nsValue;
    se::Value qfValue;
    se::Value classValue;
    se::Value extendValue;
    se::Value targetValue;
    // Each lookup runs only if the one before found an object, so the single test of extend below
    // covers the whole chain and leaves nsObject non-null for the last lookup.
    se::Object* nsObject = objectProperty(global, ns, &nsValue);
    se::Object* qfObject = nsObject ? objectProperty(global, "qf", &qfValue) : nullptr;
    se::Object* classObject = qfObject ? objectProperty(qfObject, "Class", &classValue) : nullptr;
    se::Object* extend = classObject ? objectProperty(classObject, "extend", &extendValue) : nullptr;
    if (!extend || !extend->isFunction()) {
        return false;
    }
    se::Object* target = objectProperty(nsObject, className, &targetValue);
    return target && target->setProperty("extend", extendValue);
}

// Replaces the previous handler. Passing an empty function returns JSB_closeWindow to its path
// without a shell.
void jsb_set_application_quit_handler(const std::function<void()>& handler)
{
    applicationQuitHandler() = handler;
}
