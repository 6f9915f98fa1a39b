// Runs once the global objects exist and before any engine class is registered: the pieces the
// engine's own bindings rely on.

var qf = qf || {};
var jsb = jsb || {};

// Classes that script code can extend, engine classes included (they receive the same `extend`).
// A subclass's constructor calls `ctor` with its arguments; a method that mentions `_super` can call
// the method it overrides through `this._super(...)`. The properties are an object (or null or
// undefined for none); anything else throws a TypeError.
qf.Class = function () {};

qf.Class.extend = function (properties) {
    var kind = typeof properties;
    if (properties !== null && properties !== undefined && kind !== 'object' && kind !== 'function') {
        throw new TypeError('qf.Class.extend: the properties must be an object, not a ' + kind);
    }
    var parent = this.prototype;
    var prototype = Object.create(parent);
    var callsSuper = /\b_super\b/;

    function wrapOverride(name, method) {
        return function () {
            var saved = this._super;
            this._super = parent[name];
            try {
                return method.apply(this, arguments);
            } finally {
                this._super = saved;
            }
        };
    }

    Object.keys(properties || {}).forEach(function (name) {
        var descriptor = Object.getOwnPropertyDescriptor(properties, name);
        var value = descriptor.value;
        if (typeof value === 'function' && typeof parent[name] === 'function' && callsSuper.test(value)) {
            descriptor.value = wrapOverride(name, value);
        }
        Object.defineProperty(prototype, name, descriptor);
    });

    function Class() {
        if (typeof this.ctor === 'function') {
            this.ctor.apply(this, arguments);
        }
    }
    Class.prototype = prototype;
    Object.defineProperty(prototype, 'constructor', { value: Class, writable: true, configurable: true });
    Class.extend = qf.Class.extend;
    return Class;
};

// The game's own ties: jsb.registerNativeRef(owner, target) keeps target reachable for as long as
// owner is, until jsb.unregisterNativeRef(owner, target). The engine keeps what its objects hold (a
// child, a listener, an action) in a book of its own that these functions neither read nor change,
// so a game's tie and the engine's on one pair never undo each other. Tying the same pair twice
// keeps one tie. The ties are kept in a weak map by owner, never on the owner itself: a frozen,
// sealed or non-extensible owner holds them too, and an owner collected lets them go.
(function () {
    var kept = new WeakMap();

    function canKeep(owner) {
        return (typeof owner === 'object' && owner !== null) || typeof owner === 'function';
    }

    jsb.registerNativeRef = function (owner, target) {
        if (!canKeep(owner) || !target || owner === target) {
            return;
        }
        var ties = kept.get(owner);
        if (!ties) {
            ties = new Set();
            kept.set(owner, ties);
        }
        ties.add(target);
    };

    jsb.unregisterNativeRef = function (owner, target) {
        var ties = canKeep(owner) && target ? kept.get(owner) : undefined;
        if (ties && ties.delete(target) && ties.size === 0) {
            kept.delete(owner);
        }
    };
})();
