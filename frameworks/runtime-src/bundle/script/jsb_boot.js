// Runs after every engine class is registered and before the game's main.js.

var qf = qf || {};

qf.ENGINE_VERSION = __getVersion();

// Formats like console.log: arguments joined by spaces, objects as JSON.
qf.log = function () {
    var parts = Array.prototype.map.call(arguments, function (argument) {
        if (typeof argument === 'object' && argument !== null) {
            try {
                return JSON.stringify(argument);
            } catch (error) {
                return String(argument);
            }
        }
        return String(argument);
    });
    log(parts.join(' '));
};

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
