/*
 * Fills a fresh plain object with one number property for each name of the shape, making each
 * name's script string once and reusing it on later calls.
 */
#include "scripting/script-engine/NumberRecord.h"

#include "scripting/script-engine/ScriptEngine.h"

namespace se {

JSObjectRef NumberRecordShape::make(const double* numbers) const
{
    ScriptEngine* engine = ScriptEngine::getInstance();
    JSContextRef cx = engine ? engine->_getContext() : nullptr;
    if (!cx || _count > kMaxNames) {
        return nullptr;
    }
    JSObjectRef record = JSObjectMake(cx, nullptr, nullptr);
    if (!record) {
        return nullptr;
    }
    for (size_t i = 0; i < _count; ++i) {
        if (!_interned[i]) {
            _interned[i] = JSStringCreateWithUTF8CString(_names[i]);
        }
        JSValueRef exception = nullptr;
        // A throw abandons the half-filled record; nothing protects it, so the collector can take
        // it.
        JSObjectSetProperty(cx, record, _interned[i], JSValueMakeNumber(cx, numbers[i]), kJSPropertyAttributeNone,
                            &exception);
        if (exception) {
            engine->_clearException(exception);
            return nullptr;
        }
    }
    return record;
}

} // namespace se
