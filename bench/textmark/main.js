// The textmark: one workload per run, in a 960 × 640 view, every update given 1/60 s by the runner.
// The runner writes "textmark.json" ({"workload": name, "font": TrueType file}) and the bitmap font
// ("textmark-font.json", "textmark.png") and the particle image ("spark.png") into the Documents folder.
//   ttf-changing, ttf-fixed        200 TrueType labels (18 points), "Label i: k", k the frame number
//                                  (changing) or 1000 (fixed)
//   bmfont-changing, bmfont-fixed  the same as bitmap-font labels
//   bmfont-shadow                  bitmap-font labels with fixed text and a drop shadow
//   particles                      20 emitters of 500 particles (32 px soft image, additive, gravity,
//                                  life 2 s, 250 a second each)
// Colours from script are bytes (0 to 255), as the engine's script API takes them.

var files = qf.FileUtils.getInstance();
var documents = files.getWritablePath();
var config = JSON.parse(files.getStringFromFile(documents + 'textmark.json') || '{}');
var workload = config.workload || 'ttf-changing';

var kHeight = 640;
var kLabels = 200;
var kColumns = 7;
var kFirstNumber = 1000;

// The top-left corner of label i, as LÖVE's side places it too.
function labelCorner(i) {
    return { x: 2 + (i % kColumns) * 137, y: kHeight - 2 - Math.floor(i / kColumns) * 22 };
}

function labelText(i, k) {
    return 'Label ' + i + ': ' + k;
}

var bitmapFontDescription = files.getStringFromFile(documents + 'textmark-font.json');

// The bitmap font's page as the sprite frame its labels are made with.
function bitmapFontPage() {
    var texture = qf.Director.getInstance().getTextureCache().addImage(documents + 'textmark.png');
    return qf.SpriteFrame.createWithTexture(texture, { x: 0, y: 0, width: 192, height: 120 });
}

function makeLabel(i, page) {
    var text = labelText(i, kFirstNumber);
    var label = page ? qf.Label.createWithBMFont(bitmapFontDescription, text, page, 0, 0, { x: 0, y: 0 })
                     : qf.Label.createWithTTF(text, config.font, 18);
    var corner = labelCorner(i);
    label.setAnchorPoint({ x: 0, y: 1 });
    label.setPosition(corner.x, corner.y);
    return label;
}

function makeEmitter(i, texture) {
    var emitter = qf.ParticleSystem.createWithTotalParticles(500);
    emitter.setDuration(-1);
    emitter.setEmitterMode(0);
    emitter.setEmissionRate(250);
    emitter.setLife(2);
    emitter.setLifeVar(0);
    emitter.setAngle(90);
    emitter.setAngleVar(30);
    emitter.setSpeed(100);
    emitter.setSpeedVar(30);
    emitter.setGravity({ x: 0, y: -100 });
    emitter.setStartSize(32);
    emitter.setStartSizeVar(0);
    emitter.setEndSize(-1);
    emitter.setStartColor({ r: 255, g: 153, b: 51, a: 255 });
    emitter.setStartColorVar({ r: 0, g: 0, b: 0, a: 0 });
    emitter.setEndColor({ r: 255, g: 153, b: 51, a: 0 });
    emitter.setEndColorVar({ r: 0, g: 0, b: 0, a: 0 });
    emitter.setTexture(texture);
    emitter.setBlendAdditive(true);
    emitter.setPosition(96 + (i % 5) * 192, 80 + Math.floor(i / 5) * 160);
    return emitter;
}

var Textmark = qf.Scene.extend({
    ctor: function () {
        this._super();
        this.init();
        this.labels = [];
        this.frame = 0;
        if (workload === 'particles') {
            var texture = qf.Director.getInstance().getTextureCache().addImage(documents + 'spark.png');
            for (var e = 0; e < 20; e++) {
                this.addChild(makeEmitter(e, texture));
            }
            return;
        }
        var page = workload.indexOf('bmfont') === 0 ? bitmapFontPage() : null;
        for (var i = 0; i < kLabels; i++) {
            var label = makeLabel(i, page);
            if (workload === 'bmfont-shadow') {
                label.enableShadow({ r: 0, g: 0, b: 0, a: 255 }, { width: 2, height: -2 }, 0);
            }
            this.addChild(label);
            this.labels.push(label);
        }
        if (workload.indexOf('changing') > 0) {
            this.scheduleUpdate();
        }
    },
    update: function () {
        this.frame++;
        var labels = this.labels;
        for (var i = 0; i < labels.length; i++) {
            labels[i].setString(labelText(i, kFirstNumber + this.frame));
        }
    },
});

qf.Director.getInstance().runWithScene(new Textmark());
