// The bunnymark: N sprites of one 26 × 37 texture bouncing under gravity in a 960 × 640 view, every
// position and velocity updated in script each frame, all under one parent. The runner writes
// "bunnymark.json" ({"sprites": N}) and "bunny.png" into the Documents folder before the game
// starts, runs the frames itself and prints the figures.

var documents = qf.FileUtils.getInstance().getWritablePath();
var config = JSON.parse(qf.FileUtils.getInstance().getStringFromFile(documents + 'bunnymark.json') || '{}');
var count = config.sprites || 1000;
var image = documents + 'bunny.png';

var kGravity = 0.75;
var kWidth = 960;
var kHeight = 640;

// A fixed sequence, so that every run moves the same bunnies the same way.
var seed = 12345;
function random() {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
}

var Bunnymark = qf.Scene.extend({
    ctor: function () {
        this._super();
        this.init();
        this.bunnies = [];
        var parent = new qf.Node();
        this.addChild(parent);
        for (var i = 0; i < count; i++) {
            var sprite = new qf.Sprite();
            sprite.initWithFile(image);
            if (i === 0) {
                // Nearest filtering, as the LÖVE side of the comparison draws.
                sprite.getTexture().setAliasTexParameters();
            }
            var bunny = { sprite: sprite, x: random() * kWidth, y: random() * kHeight,
                          vx: random() * 10, vy: random() * 10 - 5 };
            sprite.setPosition(bunny.x, bunny.y);
            parent.addChild(sprite);
            this.bunnies.push(bunny);
        }
        this.scheduleUpdate();
    },
    update: function () {
        var bunnies = this.bunnies;
        for (var i = 0; i < bunnies.length; i++) {
            var b = bunnies[i];
            b.x += b.vx;
            b.y -= b.vy;
            b.vy += kGravity;
            if (b.x > kWidth) {
                b.vx = -b.vx;
                b.x = kWidth;
            } else if (b.x < 0) {
                b.vx = -b.vx;
                b.x = 0;
            }
            if (b.y < 0) {
                b.vy = -b.vy * 0.85;
                b.y = 0;
                if (random() > 0.5) {
                    b.vy -= random() * 6;
                }
            } else if (b.y > kHeight) {
                b.vy = 0;
                b.y = kHeight;
            }
            b.sprite.setPosition(b.x, b.y);
        }
    },
});

qf.Director.getInstance().runWithScene(new Bunnymark());
