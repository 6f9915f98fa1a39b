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

// The engine ties the script object of something a native object keeps (a child, a listener, an
// action) to its keeper's script object, so that it stays reachable for as long as the keeper is,
// until the engine unties it. Tying the same pair twice keeps one tie.
(function () {
    var KEPT = '__keptNativeRefs';

    function keptOf(owner, create) {
        var kept = owner[KEPT];
        if (!kept && create) {
            kept = new Set();
            Object.defineProperty(owner, KEPT, { value: kept, configurable: true });
        }
        return kept;
    }

    jsb.registerNativeRef = function (owner, target) {
        if (owner && target && owner !== target) {
            keptOf(owner, true).add(target);
        }
    };

    jsb.unregisterNativeRef = function (owner, target) {
        var kept = owner && target ? keptOf(owner, false) : null;
        if (kept) {
            kept.delete(target);
        }
    };
})();
