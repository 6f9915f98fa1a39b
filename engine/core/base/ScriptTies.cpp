/*
 * Forwards the engine's ownership reports to whichever script engine is installed at the time of
 * the call, and turns them into nothing when there is none. Retying is built from one untie and
 * one tie, and a CallbackCopy brackets a copy with a begin and an end call.
 */
#include "core/base/ScriptTies.h"

#include "core/base/Ref.h"
#include "core/base/ScriptEngineManager.h"

namespace qf {

namespace {

ScriptEngineProtocol* installedEngine()
{
    // This may create the manager on first use; it is null only when that allocation fails.
    ScriptEngineManager* manager = ScriptEngineManager::getInstance();
    return manager ? manager->currentEngine() : nullptr;
}

} // namespace

void tieScriptObjects(Ref* owner, Ref* held, TieReason reason)
{
    if (ScriptEngineProtocol* engine = installedEngine()) {
        engine->linkScriptObject(owner, held, reason);
    }
}

void untieScriptObjects(Ref* owner, Ref* held, TieReason reason)
{
    if (ScriptEngineProtocol* engine = installedEngine()) {
        engine->unlinkScriptObject(owner, held, reason);
    }
}

void keepScriptObjects(Ref* owner, Ref* held, TieReason reason)
{
    if (ScriptEngineProtocol* engine = installedEngine()) {
        engine->keepScriptObject(owner, held, reason);
    }
}

void followScriptObjects(Ref* owner, Ref* held, TieReason reason)
{
    if (ScriptEngineProtocol* engine = installedEngine()) {
        engine->followScriptObject(owner, held, reason);
    }
}

unsigned int nativeReferenceCount(Ref* ref)
{
    const unsigned int count = ref->getReferenceCount();
    const ScriptEngineProtocol* engine = installedEngine();
    const unsigned int script = engine ? engine->scriptReferenceCount(ref) : 0;
    // Clamped because the counts are unsigned: 5 references with 2 from script give 3, while 2
    // with 3 give 0 instead of wrapping to a huge number.
    return script < count ? count - script : 0;
}

CallbackCopy::CallbackCopy()
    : _engine(installedEngine())
{
    if (_engine) {
        _engine->beginCallbackCopy();
    }
}

CallbackCopy::~CallbackCopy()
{
    // Only the engine told of the start hears of the end.
    if (_engine && _engine == installedEngine()) {
        _engine->endCallbackCopy(_copy);
    }
}

void retieScriptObjects(Ref* owner, Ref* previous, Ref* held, TieReason reason, TieFunction tie)
{
    if (previous == held) {
        return;
    }
    // Null on either side skips its half, so the same call serves a first assignment, a
    // replacement and a removal.
    if (previous) {
        untieScriptObjects(owner, previous, reason);
    }
    if (held) {
        tie(owner, held, reason);
    }
}

} // namespace qf
