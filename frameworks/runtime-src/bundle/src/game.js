// The sample game, run by main.js once the installed version is chosen. It uses what the engine
// offers scripts today and grows with it.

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

// A small live scene: a coloured backdrop and a few tinted squares that bounce around the view,
// moved by a script update scheduled on the scene.
var director = qf.Director.getInstance();
var view = director.getWinSize();

var BouncingSquares = qf.Scene.extend({
    ctor: function (count) {
        this._super();
        this.init();
        var backdrop = new qf.LayerColor();
        backdrop.init({ r: 32, g: 44, b: 72, a: 255 });
        this.addChild(backdrop);
        var colours = [
            { r: 255, g: 196, b: 64 }, { r: 96, g: 214, b: 160 }, { r: 240, g: 96, b: 120 },
            { r: 120, g: 168, b: 255 }, { r: 250, g: 250, b: 250 },
        ];
        this.squares = [];
        for (var i = 0; i < count; i++) {
            var size = 24 + (i % 4) * 12;
            var square = new qf.Sprite();
            // No texture: the engine's white one, tinted.
            square.initWithTexture(null, { x: 0, y: 0, width: size, height: size });
            square.setColor(colours[i % colours.length]);
            square.setPosition(view.width * (i + 0.5) / count, view.height * (0.2 + 0.6 * ((i * 7) % count) / count));
            this.addChild(square);
            this.squares.push({ sprite: square, vx: 90 + 37 * (i % 5), vy: 70 + 53 * (i % 3), half: size / 2 });
        }
        this.scheduleUpdate();
        // A touch adds a small square where it lands.
        var scene = this;
        qf.eventManager.addListener(qf.EventListener.create({
            event: qf.EventListener.TOUCH_ONE_BY_ONE,
            onTouchBegan: function (touch) {
                scene.addMarker(touch.getLocation());
                return true;
            },
        }), this);
    },
    addMarker: function (point) {
        var marker = new qf.Sprite();
        marker.initWithTexture(null, { x: 0, y: 0, width: 16, height: 16 });
        marker.setColor({ r: 255, g: 255, b: 255 });
        marker.setPosition(point.x, point.y);
        marker.setName('touch marker');
        this.addChild(marker);
    },
    update: function (dt) {
        for (var i = 0; i < this.squares.length; i++) {
            var s = this.squares[i];
            var p = s.sprite.getPosition();
            var x = p.x + s.vx * dt;
            var y = p.y + s.vy * dt;
            if (x < s.half || x > view.width - s.half) {
                s.vx = -s.vx;
                x = Math.min(Math.max(x, s.half), view.width - s.half);
            }
            if (y < s.half || y > view.height - s.half) {
                s.vy = -s.vy;
                y = Math.min(Math.max(y, s.half), view.height - s.half);
            }
            s.sprite.setPosition(x, y);
            s.sprite.setRotation(s.sprite.getRotation() + 90 * dt);
        }
    },
});

director.runWithScene(new BouncingSquares(12));
