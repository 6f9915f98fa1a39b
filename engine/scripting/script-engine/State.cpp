/*
 * Pairs the native object of a call with its script wrapper, which is either given at
 * construction, and then referenced until the state dies, or looked up when thisObject() is first
 * called.
 */
#include "scripting/script-engine/State.h"

#include "scripting/script-engine/Object.h"

namespace se {

State::State(void* nativeThisObject)
    : _nativeThisObject(nativeThisObject), _thisObject(nullptr), _args(nullptr), _thisObjectLookedUp(false)
{
}

State::State(void* nativeThisObject, Object* thisObject)
    : _nativeThisObject(nativeThisObject), _thisObject(thisObject), _args(nullptr), _thisObjectLookedUp(true)
{
    if (_thisObject) {
        _thisObject->incRef();
    }
}

State::State(void* nativeThisObject, const ValueArray& args)
    : _nativeThisObject(nativeThisObject), _thisObject(nullptr), _args(&args), _thisObjectLookedUp(false)
{
}

State::State(Object* thisObject, const ValueArray& args)
    : _nativeThisObject(nullptr), _thisObject(thisObject), _args(&args), _thisObjectLookedUp(true)
{
    if (_thisObject) {
        _thisObject->incRef();
    }
}

void State::releaseThisObject()
{
    _thisObject->decRef();
}

Object* State::thisObject()
{
    if (!_thisObjectLookedUp) {
        // Set before the lookup, so that a pointer without a wrapper is not looked up again; a
        // state made with a wrapper never looks.
        _thisObjectLookedUp = true;
        if (_nativeThisObject) {
            _thisObject = Object::_mappedWrapperOf(_nativeThisObject, _scriptThis);
        }
    }
    return _thisObject;
}

} // namespace se
