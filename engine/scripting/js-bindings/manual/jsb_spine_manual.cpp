/*
 * Gives script read access to the Spine runtime's track entries and cuts each script object off
 * before its entry is freed. A getter asks entryOf for the native entry behind the script object,
 * reads one field at that moment and converts it; with no entry behind the object it succeeds
 * without setting a result. Registration creates the class first and then hands disposeTrackEntry
 * to the runtime. The class pointer filled in by registration is what entryOf tests against, so
 * the getters depend on registration having run.
 */
#include "scripting/js-bindings/manual/jsb_spine_manual.h"

#include "scripting/js-bindings/frame/BindingClass.h"
#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/js-bindings/manual/SpineConversions.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/CleanupTask.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/State.h"

// Both are filled by registerClass through the addresses in the ClassSpec below. They have
// external linkage because the header declares them for other binding code.
se::Class* jsb_spine_TrackEntry_class = nullptr;
se::Object* jsb_spine_TrackEntry_proto = nullptr;

namespace {

// Reported as the source location by the bindings that pass a fixed line. The path and those line
// numbers are literals, so moving code in this file leaves the messages unchanged; 46, 52 and the
// rest need not follow the text here.
constexpr const char* kSourceFile = "engine/scripting/js-bindings/manual/jsb_spine_manual";

// A binding whose messages carry fixed source lines: the "[ERROR] Failed to invoke" line names
// failLine, whatever line the body is on.
#define QF_SPINE_BIND_FUNCTION(body, failLine)                                                     \
    SE_DECLARE_FUNCTION(body)                                                                      \
    {                                                                                              \
        (void)function;                                                                            \
        (void)exception;                                                                           \
        static constexpr se::internal::CallSite site{#body, kSourceFile, failLine};                \
        return se::internal::invokeFunction(cx, thisObject, argc, argv, body, site);               \
    }

// Gives the native entry behind `this`, or null when `this` is missing, is not a TrackEntry or
// wraps no entry, as with an object made by the script constructor. Callers must test the result.
spTrackEntry* entryOf(se::State& s)
{
    se::Object* thisObject = s.thisObject();
    // The class test has to come before the cast: script can call a getter with another object as
    // `this`, whose native pointer would then be read as an spTrackEntry.
    if (!thisObject || !thisObject->isInstanceOf(jsb_spine_TrackEntry_class)) {
        return nullptr;
    }
    return static_cast<spTrackEntry*>(s.nativeThisObject());
}

// Shared by the getters whose field is itself an entry. The result goes straight into the return
// value; name and line only label the report when the conversion fails.
bool convertLinkedEntry(se::State& s, spTrackEntry* linked, const char* name, int line)
{
    if (!spTrackEntry_to_seval(linked, &s.rval())) {
        return jsb::reportConversionFailure(jsb::Site{name, kSourceFile, line}, "Converting track entry failed!");
    }
    return true;
}

bool jsb_spine_TrackEntry_get_mixingFrom(se::State& s)
{
    spTrackEntry* entry = entryOf(s);
    // An object without an entry counts as success: script gets no value and no error. The 46
    // labels a failed conversion, the 52 in the binding below a failed invocation.
    return entry ? convertLinkedEntry(s, entry->mixingFrom, "jsb_spine_TrackEntry_get_mixingFrom", 46) : true;
}
QF_SPINE_BIND_FUNCTION(jsb_spine_TrackEntry_get_mixingFrom, 52)

bool jsb_spine_TrackEntry_get_next(se::State& s)
{
    spTrackEntry* entry = entryOf(s);
    return entry ? convertLinkedEntry(s, entry->next, "jsb_spine_TrackEntry_get_next", 60) : true;
}
QF_SPINE_BIND_FUNCTION(jsb_spine_TrackEntry_get_next, 66)

bool jsb_spine_TrackEntry_get_animation(se::State& s)
{
    spTrackEntry* entry = entryOf(s);
    // The null test short-circuits, so an object without an entry skips the conversion and falls
    // through to true.
    if (entry && !spAnimation_to_seval(entry->animation, &s.rval())) {
        return jsb::reportConversionFailure(jsb::Site{"jsb_spine_TrackEntry_get_animation", kSourceFile, 240},
                                            "Converting spAnimation failed!");
    }
    return true;
}
QF_SPINE_BIND_FUNCTION(jsb_spine_TrackEntry_get_animation, 243)

// The number getters: the field's value at the time of the read.
#define QF_TRACK_ENTRY_FLOAT(field)                                                                \
    bool jsb_spine_TrackEntry_get_##field(se::State& s)                                           \
    {                                                                                              \
        if (spTrackEntry* entry = entryOf(s)) {                                                    \
            s.rval().setFloat(entry->field);                                                       \
        }                                                                                          \
        return true;                                                                               \
    }                                                                                              \
    SE_BIND_FUNCTION(jsb_spine_TrackEntry_get_##field)

#define QF_TRACK_ENTRY_INT(field)                                                                  \
    bool jsb_spine_TrackEntry_get_##field(se::State& s)                                           \
    {                                                                                              \
        if (spTrackEntry* entry = entryOf(s)) {                                                    \
            s.rval().setInt32(static_cast<int32_t>(entry->field));                                 \
        }                                                                                          \
        return true;                                                                               \
    }                                                                                              \
    SE_BIND_FUNCTION(jsb_spine_TrackEntry_get_##field)

QF_TRACK_ENTRY_FLOAT(delay)
QF_TRACK_ENTRY_INT(trackIndex)
QF_TRACK_ENTRY_INT(loop)
QF_TRACK_ENTRY_FLOAT(eventThreshold)
QF_TRACK_ENTRY_FLOAT(attachmentThreshold)
QF_TRACK_ENTRY_FLOAT(drawOrderThreshold)
QF_TRACK_ENTRY_FLOAT(animationStart)
QF_TRACK_ENTRY_FLOAT(animationEnd)
QF_TRACK_ENTRY_FLOAT(animationLast)
QF_TRACK_ENTRY_FLOAT(nextAnimationLast)
QF_TRACK_ENTRY_FLOAT(trackTime)
QF_TRACK_ENTRY_FLOAT(trackLast)
QF_TRACK_ENTRY_FLOAT(nextTrackLast)
QF_TRACK_ENTRY_FLOAT(trackEnd)
QF_TRACK_ENTRY_FLOAT(timeScale)
QF_TRACK_ENTRY_FLOAT(alpha)
QF_TRACK_ENTRY_FLOAT(mixTime)
QF_TRACK_ENTRY_FLOAT(mixDuration)
QF_TRACK_ENTRY_FLOAT(mixAlpha)
QF_TRACK_ENTRY_INT(timelinesFirstCount)
QF_TRACK_ENTRY_INT(timelinesRotationCount)

#undef QF_TRACK_ENTRY_FLOAT
#undef QF_TRACK_ENTRY_INT

bool jsb_spine_TrackEntry_constructor(se::State& s)
{
    // A script-made entry object wraps no entry.
    jsb::bindConstructed(s, nullptr);
    return true;
}
SE_BIND_CONSTRUCTOR(jsb_spine_TrackEntry_constructor, jsb_spine_TrackEntry_class)

bool jsb_spine_TrackEntry_finalize(se::State&)
{
    // Entries belong to the runtime: only the script object goes.
    return true;
}
SE_BIND_FINALIZER(jsb_spine_TrackEntry_finalize)

const jsb::FunctionEntry kFunctions[] = {
    {"mixingFrom", SE_CALLBACK(jsb_spine_TrackEntry_get_mixingFrom)},
    {"next", SE_CALLBACK(jsb_spine_TrackEntry_get_next)},
};

// Builds the property name and the getter name from the same token, so a field listed below needs
// its getter binding above: QF_GETTER(alpha) yields the property "alpha", read by
// jsb_spine_TrackEntry_get_alpha.
#define QF_GETTER(field) {#field, SE_CALLBACK(jsb_spine_TrackEntry_get_##field), nullptr}
// The null in each row is the setter slot. These are read as plain properties (entry.trackTime),
// whereas mixingFrom and next stand in the function table and have to be called (entry.next()).
const jsb::PropertyEntry kProperties[] = {
    QF_GETTER(delay),
    QF_GETTER(trackIndex),
    QF_GETTER(loop),
    QF_GETTER(eventThreshold),
    QF_GETTER(attachmentThreshold),
    QF_GETTER(drawOrderThreshold),
    QF_GETTER(animationStart),
    QF_GETTER(animationEnd),
    QF_GETTER(animationLast),
    QF_GETTER(nextAnimationLast),
    QF_GETTER(trackTime),
    QF_GETTER(trackLast),
    QF_GETTER(nextTrackLast),
    QF_GETTER(trackEnd),
    QF_GETTER(timeScale),
    QF_GETTER(alpha),
    QF_GETTER(mixTime),
    QF_GETTER(mixDuration),
    QF_GETTER(mixAlpha),
    QF_GETTER(timelinesFirstCount),
    QF_GETTER(timelinesRotationCount),
    QF_GETTER(animation),
};
#undef QF_GETTER

// Called by the runtime with every entry just before it frees it. The wrapper loses its entry at
// once (entries are pooled: the address may be handed out again before any deferred work runs, and
// a script call on the wrapper must never reach freed memory) and is untied from its node; its
// creation reference goes at once, or when the autorelease pool drains while the collector runs (a
// node destroyed by a finalizer: its own script object is gone, so nothing is left to untie).
void disposeTrackEntry(spTrackEntry* entry)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine || !engine->isValid()) {
        return;
    }
    auto found = se::NativePtrToObjectMap::find(entry);
    // An entry with no mapped script object needs nothing here.
    if (found == se::NativePtrToObjectMap::end()) {
        return;
    }
    se::Object* wrapper = found->second;
    // Must precede the untying below, which runs script: a getter called on the wrapper from there
    // already finds no entry.
    wrapper->clearPrivateData();
    if (engine->isGarbageCollecting()) {
        // The wrapper is captured by value, so the task depends neither on the entry nor on this
        // call's frame.
        CleanupTask::pushTaskToAutoReleasePool([wrapper]() { wrapper->decRef(); });
        return;
    }
    engine->clearException();
    {
        // Untying runs script, which may collect: the wrapper stays alive meanwhile.
        const se::Value kept(wrapper, true);
        // The entry is still allocated here, since the runtime frees it after this callback; this
        // is its last use.
        spTrackEntry_untieFromNode(entry, wrapper);
        // `kept` still holds the wrapper, so dropping the creation reference cannot destroy it
        // before the block ends.
        wrapper->decRef();
    }
    // An exception left pending by the script that ran above must not surface in an unrelated call
    // later.
    engine->clearException();
}

} // namespace

bool js_register_spine_TrackEntry(se::Object* global)
{
    // The initializer is positional. The empty braces fill the slot for static functions, of which
    // this class has none.
    const jsb::ClassSpec spec{"TrackEntry",
                              &jsb_spine_TrackEntry_class,
                              &jsb_spine_TrackEntry_proto,
                              nullptr,
                              SE_CALLBACK(jsb_spine_TrackEntry_constructor),
                              jsb::entries(kFunctions),
                              jsb::entries(kProperties),
                              {},
                              SE_CALLBACK(jsb_spine_TrackEntry_finalize),
                              registerBindingClassType<spTrackEntry>,
                              false};
    jsb::registerClass(global, spec);
    // Installed after the class exists, and again at each registration.
    spTrackEntry_setDisposeCallback(disposeTrackEntry);
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
