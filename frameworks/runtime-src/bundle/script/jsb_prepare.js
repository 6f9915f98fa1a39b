// Runs once the global objects exist and before any engine class is registered: the pieces the
// engine's own bindings rely on.

var qf = qf || {};
var jsb = jsb || {};

// The built-ins these helpers use are taken here, before any game script runs: a game may give their
// names to its own things (a map class called Map, a polyfill, a replaced Object.keys or
// Function.prototype.apply) without changing what the helpers do.
(function () {
    var apply = Reflect.apply;
    var create = Object.create, keys = Object.keys, describe = Object.getOwnPropertyDescriptor;
    var define = Object.defineProperty, functionText = Function.prototype.toString;
    var execute = RegExp.prototype.exec, TypeErrorMade = TypeError;
    var WeakMapMade = WeakMap, weakGet = WeakMap.prototype.get, weakSet = WeakMap.prototype.set;
    var weakDelete = WeakMap.prototype.delete;
    var SetMade = Set, setAdd = Set.prototype.add, setDelete = Set.prototype.delete;
    var setSize = describe(Set.prototype, 'size').get;

    // Classes that script code can extend, engine classes included (they receive the same `extend`).
    // A subclass's constructor calls `ctor` with its arguments; a method that mentions `_super` can
    // call the method it overrides through `this._super(...)`. The properties are an object (or null
    // or undefined for none); anything else throws a TypeError.
    qf.Class = function () {};

    function extend(properties) {
        var kind = typeof properties;
        if (properties !== null && properties !== undefined && kind !== 'object' && kind !== 'function') {
            throw new TypeErrorMade('qf.Class.extend: the properties must be an object, not a ' + kind);
        }
        var parent = this.prototype;
        var prototype = create(parent);
        var callsSuper = /\b_super\b/;

        function wrapOverride(name, method) {
            return function () {
                var saved = this._super;
                this._super = parent[name];
                try {
                    return apply(method, this, arguments);
                } finally {
                    this._super = saved;
                }
            };
        }

        var names = keys(properties || {});
        for (var i = 0; i < names.length; ++i) {
            var name = names[i];
            var descriptor = describe(properties, name);
            var value = descriptor.value;
            if (typeof value === 'function' && typeof parent[name] === 'function'
                && apply(execute, callsSuper, [apply(functionText, value, [])]) !== null) {
                descriptor.value = wrapOverride(name, value);
            }
            define(prototype, name, descriptor);
        }

        function Class() {
            var ctor = this.ctor;
            if (typeof ctor === 'function') {
                apply(ctor, this, arguments);
            }
        }
        Class.prototype = prototype;
        define(prototype, 'constructor', { value: Class, writable: true, configurable: true });
        Class.extend = extend;
        return Class;
    }
    qf.Class.extend = extend;

    // The game's own ties: jsb.registerNativeRef(owner, target) keeps target reachable for as long as
    // owner is, until jsb.unregisterNativeRef(owner, target). The engine keeps what its objects hold
    // (a child, a listener, an action) in a book of its own that these functions neither read nor
    // change, so a game's tie and the engine's on one pair never undo each other. Tying the same pair
    // twice keeps one tie. The ties are kept in a weak map by owner, never on the owner itself: a
    // frozen, sealed or non-extensible owner holds them too, and an owner collected lets them go.
    var kept = new WeakMapMade();

    function canKeep(owner) {
        return (typeof owner === 'object' && owner !== null) || typeof owner === 'function';
    }

    jsb.registerNativeRef = function (owner, target) {
        if (!canKeep(owner) || !target || owner === target) {
            return;
        }
        var ties = apply(weakGet, kept, [owner]);
        if (!ties) {
            ties = new SetMade();
            apply(weakSet, kept, [owner, ties]);
        }
        apply(setAdd, ties, [target]);
    };

    jsb.unregisterNativeRef = function (owner, target) {
        var ties = canKeep(owner) && target ? apply(weakGet, kept, [owner]) : undefined;
        if (ties && apply(setDelete, ties, [target]) && apply(setSize, ties, []) === 0) {
            apply(weakDelete, kept, [owner]);
        }
    };
})();
