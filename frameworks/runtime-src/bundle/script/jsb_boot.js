// Runs after every engine class is registered and before the game's main.js.

var qf = qf || {};

qf.ENGINE_VERSION = __getVersion();

// Formats like console.log: arguments joined by spaces, objects as JSON. What it uses is taken now,
// before any game script runs: the engine's own log, whatever the game later names `log` (its own
// logging function, which may well call qf.log), and the JSON and String the machine started with.
(function () {
    var print = log, stringify = JSON.stringify, text = String;

    qf.log = function () {
        var line = '';
        for (var i = 0; i < arguments.length; ++i) {
            var argument = arguments[i];
            var part;
            if (typeof argument === 'object' && argument !== null) {
                try {
                    part = stringify(argument);
                } catch (error) {
                    part = text(argument);
                }
            } else {
                part = text(argument);
            }
            line += (i > 0 ? ' ' : '') + (part === undefined ? '' : part);
        }
        print(line);
    };
})();

qf.sys = {
    isNative: true,
    os: __getOS(),
    // 4 on a phone, 5 on a pad.
    platform: __getPlatform(),
    OS_IOS: 'iOS',
    IPHONE: 4,
    IPAD: 5,
};

// The custom events the application sends when it goes to the background and comes back.
qf.game = {
    EVENT_HIDE: 'game_on_hide',
    EVENT_SHOW: 'game_on_show',
};

// Listener kinds, as the engine numbers them.
qf.EventListener.UNKNOWN = 0;
qf.EventListener.TOUCH_ONE_BY_ONE = 1;
qf.EventListener.TOUCH_ALL_AT_ONCE = 2;
qf.EventListener.KEYBOARD = 3;
qf.EventListener.MOUSE = 4;
qf.EventListener.ACCELERATION = 5;
qf.EventListener.FOCUS = 6;
qf.EventListener.CUSTOM = 8;

// The depth-stencil formats of a render texture (create's fourth argument): clipping nodes drawn
// into one need DEPTH24_STENCIL8.
qf.RenderTexture.NONE = 0;
qf.RenderTexture.DEPTH16 = 0x81A5;
qf.RenderTexture.DEPTH24_STENCIL8 = 0x88F0;

(function () {
    // Taken now, like the built-ins: a game's own names never reach the listener factories.
    var ErrorMade = Error, TypeErrorMade = TypeError, Director = qf.Director;
    var ownNames = Object.getOwnPropertyNames, prototypeOf = Object.getPrototypeOf;
    var describe = Object.getOwnPropertyDescriptor, objectPrototype = Object.prototype, create = Object.create;
    // Tables without a prototype: a member named like one of Object.prototype's is a member like any other.
    function table(entries) {
        var result = create(null);
        for (var name in entries) {
            result[name] = entries[name];
        }
        return result;
    }
    var kSkipped = table({ event: true, eventName: true, callback: true });
    // Further than any class hierarchy goes: a proxy may make up a new prototype at every step.
    var kMaxPrototypeDepth = 1000;
    var Acceleration = qf.EventListenerAcceleration, Custom = qf.EventListenerCustom;
    var kClassesByKind = create(null);
    kClassesByKind[qf.EventListener.TOUCH_ONE_BY_ONE] = qf.EventListenerTouchOneByOne;
    kClassesByKind[qf.EventListener.TOUCH_ALL_AT_ONCE] = qf.EventListenerTouchAllAtOnce;
    kClassesByKind[qf.EventListener.KEYBOARD] = qf.EventListenerKeyboard;
    kClassesByKind[qf.EventListener.MOUSE] = qf.EventListenerMouse;
    kClassesByKind[qf.EventListener.FOCUS] = qf.EventListenerFocus;
    // The keyboard listener reads its callbacks under these names.
    var kRenamed = table({ onKeyPressed: '_onKeyPressed', onKeyReleased: '_onKeyReleased' });

    // The names of the description's members, nearest first: its enumerable ones (as for ... in
    // reads them), and every function and accessor its prototypes hold up to Object.prototype (the
    // methods of a class, which are not enumerable, and of an extend), but their constructors.
    function memberNames(description) {
        var names = [], seen = create(null);
        var object = description, depth = 0;
        while (object !== null && object !== objectPrototype) {
            if (++depth > kMaxPrototypeDepth) {
                throw new TypeErrorMade('qf.EventListener.create: the description\'s prototype chain is longer than '
                                        + kMaxPrototypeDepth);
            }
            var own = ownNames(object);
            for (var i = 0; i < own.length; ++i) {
                var name = own[i], member = describe(object, name);
                if (seen[name] || !member) {
                    continue;
                }
                seen[name] = true;
                var inherited = object !== description;
                if (inherited && name === 'constructor') {
                    continue;
                }
                if (member.enumerable || (inherited && (typeof member.value === 'function' || member.get))) {
                    names[names.length] = name;
                }
            }
            object = prototypeOf(object);
        }
        return names;
    }

    // Makes a listener from a description: {event: qf.EventListener.TOUCH_ONE_BY_ONE, onTouchBegan:
    // ..., swallowTouches: true}; {event: qf.EventListener.CUSTOM, eventName: ..., callback: ...};
    // {event: qf.EventListener.ACCELERATION, callback: ...}. The description may be a plain object,
    // an instance of a class or of an extend: its other members, its methods included, become the
    // listener's own properties (read once, here), which it reads at every event, with the listener
    // as `this`.
    qf.EventListener.create = function (description) {
        var kind = description.event;
        var listener;
        if (kind === qf.EventListener.ACCELERATION) {
            listener = Acceleration.create(description.callback);
        } else if (kind === qf.EventListener.CUSTOM) {
            listener = Custom.create(description.eventName, description.callback);
        } else if (kClassesByKind[kind]) {
            listener = kClassesByKind[kind].create();
        } else {
            throw new ErrorMade('qf.EventListener.create: unknown event kind ' + kind);
        }
        var names = memberNames(description);
        for (var i = 0; i < names.length; ++i) {
            var key = names[i];
            if (kSkipped[key]) {
                continue;
            }
            if (key === 'swallowTouches' && listener.setSwallowTouches) {
                listener.setSwallowTouches(description[key]);
            } else {
                listener[kRenamed[key] || key] = description[key];
            }
        }
        return listener;
    };

    // Adds a listener to the director's dispatcher, under a node (scene-graph priority) or with a
    // fixed priority. The dispatcher keeps the listener's script object, with its callbacks, while it
    // is registered: through its node's script object, or its own.
    qf.eventManager = {
        addListener: function (listener, nodeOrPriority) {
            var dispatcher = Director.getInstance().getEventDispatcher();
            if (typeof nodeOrPriority === 'number') {
                dispatcher.addEventListenerWithFixedPriority(listener, nodeOrPriority);
            } else {
                dispatcher.addEventListenerWithSceneGraphPriority(listener, nodeOrPriority);
            }
            return listener;
        },
        removeListener: function (listener) {
            Director.getInstance().getEventDispatcher().removeListener(listener);
        },
    };
})();
