#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace se {

class Object;

// One script class: filled with functions and properties, installed once, then live until the
// engine's cleanup, which destroys and deletes every class. The name pointers passed to the
// define* functions are kept, not copied: pass string literals. Main thread only.
class Class {
public:
    // Binds a native object to instance, the object `new` is making (its prototype is new.target's:
    // this class's, or that of a script class extending it), and returns it; null when it made none.
    using ConstructCallback = JSObjectRef (*)(JSContextRef cx, JSObjectRef instance, size_t argc,
                                              const JSValueRef argv[], JSValueRef* exception);

    // parent: the object the constructor is published on; parentProto: the prototype of the
    // parent class, or null. Both are referenced. A null constructor makes plain instances.
    static Class* create(const std::string& className, Object* parent, Object* parentProto, ConstructCallback ctor);

    bool defineFunction(const char* name, JSObjectCallAsFunctionCallback func);
    bool defineStaticFunction(const char* name, JSObjectCallAsFunctionCallback func);
    bool defineProperty(const char* name, JSObjectCallAsFunctionCallback getter,
                        JSObjectCallAsFunctionCallback setter);
    bool defineFinalizeFunction(JSObjectFinalizeCallback func);

    bool install();

    const std::string& getName() const { return _name; }
    // Valid after install; no reference added.
    Object* getProto() const { return _proto; }
    // The class whose prototype was given as parentProto, or null.
    Class* getParentClass() const;
    bool isSameOrSubclassOf(const Class* base) const;

    // A new instance, made as `new` makes one but binding nothing: a plain object whose prototype is
    // this class's prototype (its native pointer goes on a holder, see PrivateDataHolder.h).
    JSObjectRef _createJSObjectWithClass();
    // Whether obj is the prototype of a live class (it has no private slot to say so itself).
    static bool isPrototype(JSObjectRef obj);
    // A class holding only the finalizer: the private-data holders are made of the holder class's.
    JSClassRef _getJSClass() const { return _jsCls; }
    // The finalizer instances of this class run: the defined one, or the default finalizer.
    JSObjectFinalizeCallback _getFinalizeCallback() const;

    void destroy();
    // Destroys every class now and deletes them once the script context is gone.
    static void cleanup();
    static void setContext(JSContextRef cx);

private:
    struct PropertyEntry {
        const char* name;
        JSObjectCallAsFunctionCallback getter;
        JSObjectCallAsFunctionCallback setter;
    };

    // What a class's constructor calls to bind the object being made: a native function whose
    // private data is its class.
    static JSClassRef constructCallClass();
    static JSValueRef constructInstance(JSContextRef cx, JSObjectRef function, JSObjectRef instance, size_t argc,
                                        const JSValueRef argv[], JSValueRef* exception);

    Class() = default;
    ~Class() = default;
    Class(const Class&) = delete;
    Class& operator=(const Class&) = delete;

    static JSContextRef s_cx;
    static std::vector<Class*> s_allClasses;
    // The prototypes of the installed classes, each rooted until its class is destroyed.
    static std::unordered_map<JSObjectRef, Class*> s_prototypes;

    std::string _name;
    Object* _parent = nullptr;
    Object* _proto = nullptr;
    // The constructor, a script function (see Class.cpp), rooted until the class is destroyed.
    Object* _ctorObject = nullptr;
    Object* _parentProto = nullptr;
    ConstructCallback _ctor = nullptr;
    JSClassRef _jsCls = nullptr;
    std::vector<JSStaticFunction> _funcs;
    std::vector<JSStaticFunction> _staticFuncs;
    std::vector<PropertyEntry> _properties;
    JSObjectFinalizeCallback _finalizeOp = nullptr;
};

} // namespace se
