/*
 * Exposes the audio engine to script as two classes in the "jsb" namespace. AudioProfile is a
 * plain record with a constructor, three properties and a finalizer, while AudioEngine has static
 * functions only. Each binding body hands its State, its site and a typed lambda to a jsb helper,
 * which converts the arguments, makes the call and converts the result. The tables collect the
 * bound functions, a ClassSpec per class describes them, and register_all_audioengine must have
 * run before script can use either class.
 */
#include "scripting/js-bindings/manual/jsb_audioengine.h"

#include "audio/AudioEngine.h"
#include "scripting/js-bindings/frame/BindingCalls.h"
#include "scripting/js-bindings/frame/BindingClass.h"
#include "scripting/js-bindings/frame/BindingModule.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/HelperMacros.h"

#include <new>
#include <string>

using qf::experimental::AudioEngine;
using qf::experimental::AudioProfile;

namespace {

using jsb::Site;
using PreloadCallback = jsb::Callback<void(bool), jsb::Tie::Root>;
using FinishCallback = jsb::Callback<void(int32_t, const std::string&), jsb::Tie::Root>;

// Null until registration, which gets its address through the ClassSpec. The property functions
// read it at the time of each call, not when they are defined.
se::Class* s_audioProfileClass = nullptr;
se::Object* s_audioProfileProto = nullptr;
// The static functions have no this object to check, so nothing here but the ClassSpec uses this
// pair.
se::Class* s_audioEngineClass = nullptr;
se::Object* s_audioEngineProto = nullptr;

// Inside the property and static macros the name is pasted together before # turns it into a
// string, so pause reports itself as js_qf_audioengine_AudioEngine_pause. __LINE__ is then the
// line where the outer macro is used.
#define QF_SITE(name) Site{#name, __FILE__, __LINE__}

// AudioProfile: made by script (deleted by its finalizer) or owned by the engine (never deleted).

bool js_qf_audioengine_AudioProfile_constructor(se::State& s)
{
    // With nothrow, a failed allocation gives a null pointer instead of an exception that would
    // have to travel through the script engine's callback.
    jsb::bindOwnedByScript(s, new (std::nothrow) AudioProfile());
    return true;
}
// The tables and specs below refer to functions through SE_CALLBACK, so each body needs its bind
// macro before them.
SE_BIND_CONSTRUCTOR(js_qf_audioengine_AudioProfile_constructor, s_audioProfileClass)

bool js_qf_audioengine_AudioProfile_finalize(se::State& s)
{
    // Profiles from getDefaultProfile and getProfile belong to the engine, so this must go through
    // the helper that pairs with bindOwnedByScript; a plain delete would free them under the
    // engine.
    return jsb::finalizeOwnedByScript<AudioProfile>(s);
}
SE_BIND_FINALIZER(js_qf_audioengine_AudioProfile_finalize)

#define QF_PROFILE_PROPERTY(field, Type)                                                              \
    bool js_qf_audioengine_AudioProfile_get_##field(se::State& s)                                    \
    {                                                                                                \
        return jsb::getter(s, QF_SITE(js_qf_audioengine_AudioProfile_get_##field), s_audioProfileClass, \
                           +[](AudioProfile* profile) -> Type { return profile->field; });           \
    }                                                                                                \
    SE_BIND_FUNCTION(js_qf_audioengine_AudioProfile_get_##field)                                     \
    bool js_qf_audioengine_AudioProfile_set_##field(se::State& s)                                    \
    {                                                                                                \
        return jsb::setter(s, QF_SITE(js_qf_audioengine_AudioProfile_set_##field), s_audioProfileClass, \
                           +[](AudioProfile* profile, Type value) { profile->field = value; });      \
    }                                                                                                \
    SE_BIND_FUNCTION(js_qf_audioengine_AudioProfile_set_##field)

QF_PROFILE_PROPERTY(name, std::string)
QF_PROFILE_PROPERTY(maxInstances, uint32_t)
QF_PROFILE_PROPERTY(minDelay, double)

#undef QF_PROFILE_PROPERTY

const jsb::PropertyEntry kProfileProperties[] = {
    {"name", SE_CALLBACK(js_qf_audioengine_AudioProfile_get_name),
     SE_CALLBACK(js_qf_audioengine_AudioProfile_set_name)},
    {"maxInstances", SE_CALLBACK(js_qf_audioengine_AudioProfile_get_maxInstances),
     SE_CALLBACK(js_qf_audioengine_AudioProfile_set_maxInstances)},
    {"minDelay", SE_CALLBACK(js_qf_audioengine_AudioProfile_get_minDelay),
     SE_CALLBACK(js_qf_audioengine_AudioProfile_set_minDelay)},
};

// Gives script the class with its constructor, properties and finalizer.
bool js_register_qf_audioengine_AudioProfile(se::Object* ns)
{
    // The initializers are positional: an empty pair of braces stands for a list the class does
    // not have, and leaving one out would shift the entries after it.
    const jsb::ClassSpec spec{"AudioProfile",
                              &s_audioProfileClass,
                              &s_audioProfileProto,
                              nullptr,
                              SE_CALLBACK(js_qf_audioengine_AudioProfile_constructor),
                              {},
                              jsb::entries(kProfileProperties),
                              {},
                              SE_CALLBACK(js_qf_audioengine_AudioProfile_finalize),
                              registerBindingClassType<AudioProfile>,
                              false};
    return jsb::registerClass(ns, spec);
}

// AudioEngine: one static binding per facade function. A body names its binding (for the messages)
// and gives the facade call as a candidate whose parameter types say how each argument converts.
#define QF_AUDIO_STATIC(name, ...)                                                                   \
    bool js_qf_audioengine_AudioEngine_##name(se::State& s)                                          \
    {                                                                                                \
        return jsb::staticFunction(s, QF_SITE(js_qf_audioengine_AudioEngine_##name), __VA_ARGS__);   \
    }                                                                                                \
    SE_BIND_FUNCTION(js_qf_audioengine_AudioEngine_##name)

// The unary plus turns each captureless lambda into a function pointer, from which the helper can
// deduce the parameter and result types. For setVolume the first argument is thus read as int32_t
// and the second as float. Changing a lambda's signature changes what script may pass, and the
// written result type decides what it gets back: getState answers a plain number.
QF_AUDIO_STATIC(lazyInit, +[]() -> bool { return AudioEngine::lazyInit(); })
QF_AUDIO_STATIC(setCurrentTime,
                +[](int32_t id, float seconds) -> bool { return AudioEngine::setCurrentTime(id, seconds); })
QF_AUDIO_STATIC(getVolume, +[](int32_t id) -> float { return AudioEngine::getVolume(id); })
QF_AUDIO_STATIC(uncache, +[](std::string path) { AudioEngine::uncache(path); })
QF_AUDIO_STATIC(resumeAll, +[]() { AudioEngine::resumeAll(); })
QF_AUDIO_STATIC(stopAll, +[]() { AudioEngine::stopAll(); })
QF_AUDIO_STATIC(pause, +[](int32_t id) { AudioEngine::pause(id); })
QF_AUDIO_STATIC(end, +[]() { AudioEngine::end(); })
QF_AUDIO_STATIC(getMaxAudioInstance, +[]() -> int32_t { return AudioEngine::getMaxAudioInstance(); })
QF_AUDIO_STATIC(isEnabled, +[]() -> bool { return AudioEngine::isEnabled(); })
QF_AUDIO_STATIC(getCurrentTime, +[](int32_t id) -> float { return AudioEngine::getCurrentTime(id); })
QF_AUDIO_STATIC(setMaxAudioInstance, +[](int32_t count) -> bool { return AudioEngine::setMaxAudioInstance(count); })
QF_AUDIO_STATIC(isLoop, +[](int32_t id) -> bool { return AudioEngine::isLoop(id); })
QF_AUDIO_STATIC(pauseAll, +[]() { AudioEngine::pauseAll(); })
QF_AUDIO_STATIC(uncacheAll, +[]() { AudioEngine::uncacheAll(); })
QF_AUDIO_STATIC(setVolume, +[](int32_t id, float volume) { AudioEngine::setVolume(id, volume); })
QF_AUDIO_STATIC(setEnabled, +[](bool enabled) { AudioEngine::setEnabled(enabled); })
QF_AUDIO_STATIC(getState, +[](int32_t id) -> int32_t { return AudioEngine::getState(id); })
QF_AUDIO_STATIC(resume, +[](int32_t id) { AudioEngine::resume(id); })
QF_AUDIO_STATIC(stop, +[](int32_t id) { AudioEngine::stop(id); })
QF_AUDIO_STATIC(getDuration, +[](int32_t id) -> float { return AudioEngine::getDuration(id); })
QF_AUDIO_STATIC(setLoop, +[](int32_t id, bool loop) { AudioEngine::setLoop(id, loop); })
QF_AUDIO_STATIC(getDefaultProfile, +[]() -> AudioProfile* { return AudioEngine::getDefaultProfile(); })
// Anything but a function clears the callback.
QF_AUDIO_STATIC(setFinishCallback, +[](int32_t id, FinishCallback callback) {
    // Only the wrapped function is handed on; for an argument that is no function it is empty, and
    // setting an empty one is what clears. The engine calls it with a number and a string.
    AudioEngine::setFinishCallback(id, callback.function);
})
QF_AUDIO_STATIC(getPlayingAudioCount, +[]() -> int32_t { return AudioEngine::getPlayingAudioCount(); })

#undef QF_AUDIO_STATIC

// (path [, loop [, volume [, profile]]]); a profile is copied by the engine.
bool js_qf_audioengine_AudioEngine_play2d(se::State& s)
{
    // The template argument 1 is the number of arguments script must give, and the defaults at the
    // end fill the other three from the right. A call with a path and true plays looped at volume
    // 1.0 with a null profile. QF_AUDIO_STATIC cannot express this, since it goes through
    // staticFunction, so the body is written out.
    return jsb::staticDefaults<1>(
        s, QF_SITE(js_qf_audioengine_AudioEngine_play2d),
        +[](std::string path, bool loop, float volume, AudioProfile* profile) -> int32_t {
            // The default for the profile is cast because a bare nullptr has a type of its own and
            // would not be deduced as AudioProfile*.
            return AudioEngine::play2d(path, loop, volume, profile);
        },
        false, 1.0f, static_cast<AudioProfile*>(nullptr));
}
SE_BIND_FUNCTION(js_qf_audioengine_AudioEngine_play2d)

// (path) or (path, callback); a second argument that is no function preloads without callback.
bool js_qf_audioengine_AudioEngine_preload(se::State& s)
{
    // The candidates differ in their parameter count: one argument takes the first, two take the
    // second. With a path and the number 5 the second one runs and passes an empty function on.
    return jsb::staticOverloads(
        s, QF_SITE(js_qf_audioengine_AudioEngine_preload), +[](std::string path) { AudioEngine::preload(path); },
        +[](std::string path, PreloadCallback callback) { AudioEngine::preload(path, callback.function); });
}
SE_BIND_FUNCTION(js_qf_audioengine_AudioEngine_preload)

// By name; a number is looked up by its string form.
bool js_qf_audioengine_AudioEngine_getProfile(se::State& s)
{
    // The string parameter does the conversion, so 7 looks up the profile named "7". The profile
    // returned stays the engine's, and its script object must not delete it.
    return jsb::staticOverloads(s, QF_SITE(js_qf_audioengine_AudioEngine_getProfile),
                                +[](std::string name) -> AudioProfile* { return AudioEngine::getProfile(name); });
}
SE_BIND_FUNCTION(js_qf_audioengine_AudioEngine_getProfile)

#undef QF_SITE

#define QF_AUDIO_ENTRY(name) {#name, SE_CALLBACK(js_qf_audioengine_AudioEngine_##name)}

const jsb::FunctionEntry kEngineStatics[] = {
    QF_AUDIO_ENTRY(lazyInit),       QF_AUDIO_ENTRY(setCurrentTime),      QF_AUDIO_ENTRY(getVolume),
    QF_AUDIO_ENTRY(uncache),        QF_AUDIO_ENTRY(resumeAll),           QF_AUDIO_ENTRY(stopAll),
    QF_AUDIO_ENTRY(pause),          QF_AUDIO_ENTRY(end),                 QF_AUDIO_ENTRY(getMaxAudioInstance),
    QF_AUDIO_ENTRY(isEnabled),      QF_AUDIO_ENTRY(getCurrentTime),      QF_AUDIO_ENTRY(setMaxAudioInstance),
    QF_AUDIO_ENTRY(isLoop),         QF_AUDIO_ENTRY(pauseAll),            QF_AUDIO_ENTRY(uncacheAll),
    QF_AUDIO_ENTRY(setVolume),      QF_AUDIO_ENTRY(preload),             QF_AUDIO_ENTRY(setEnabled),
    QF_AUDIO_ENTRY(play2d),         QF_AUDIO_ENTRY(getState),            QF_AUDIO_ENTRY(resume),
    QF_AUDIO_ENTRY(stop),           QF_AUDIO_ENTRY(getDuration),         QF_AUDIO_ENTRY(setLoop),
    QF_AUDIO_ENTRY(getDefaultProfile), QF_AUDIO_ENTRY(setFinishCallback), QF_AUDIO_ENTRY(getProfile),
    QF_AUDIO_ENTRY(getPlayingAudioCount),
};

#undef QF_AUDIO_ENTRY

// AudioEngine has neither constructor nor finalizer: script calls its functions on the class
// itself and owns no instance.
bool js_register_qf_audioengine_AudioEngine(se::Object* ns)
{
    // Same positional order as for AudioProfile; here only the list of statics is filled.
    const jsb::ClassSpec spec{"AudioEngine",
                              &s_audioEngineClass,
                              &s_audioEngineProto,
                              nullptr,
                              nullptr,
                              {},
                              {},
                              jsb::entries(kEngineStatics),
                              nullptr,
                              registerBindingClassType<AudioEngine>,
                              false};
    return jsb::registerClass(ns, spec);
}

// A class added to this module needs its register function in this list; otherwise its class
// pointer stays null and script cannot reach it.
const jsb::ClassRegistration kAudioRegistrations[] = {
    js_register_qf_audioengine_AudioProfile,
    js_register_qf_audioengine_AudioEngine,
};

} // namespace

bool register_all_audioengine(se::Object* global)
{
    // The classes are registered under "jsb" and not on the global object itself, so script
    // reaches them as jsb.AudioEngine and jsb.AudioProfile.
    return jsb::registerModule(global, "jsb", kAudioRegistrations);
}
