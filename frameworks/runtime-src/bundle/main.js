// The sample game. It uses what the engine offers scripts today and grows with it.

var Greeter = qf.Class.extend({
    ctor: function (name) {
        this.name = name;
    },
    greeting: function () {
        return 'Hello from ' + this.name;
    },
});

var LoudGreeter = Greeter.extend({
    greeting: function () {
        return this._super().toUpperCase() + '!';
    },
});

var device = qf.sys.platform === qf.sys.IPAD ? 'pad' : 'phone';
qf.log(new LoudGreeter('Quillfen').greeting());
qf.log('engine', qf.ENGINE_VERSION, 'on', qf.sys.os, '(' + device + ')');

var channel = new JavaScriptObjCBridge().callStaticMethod('JSB_PlatformIOS', 'getChannelID');
qf.log('distribution channel:', channel || '(none)');

var midpoint = qf.pMidpoint({ x: 0, y: 0 }, { x: 960, y: 640 });
qf.log('centre of the default screen:', midpoint);
