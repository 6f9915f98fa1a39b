// The tilemark's map in the game shell (see tilemark.cpp): "map.tmx" and its tileset "tiles.png" from
// the Documents folder, scrolled 3 pixels right and 2 up a frame in a 960 × 640 view, wrapping inside
// the map. Logs one line with the load time: "tilemark-load load_ms=…".

var documents = qf.FileUtils.getInstance().getWritablePath();
var kViewWidth = 960;
var kViewHeight = 640;

var started = Date.now();
var map = qf.TMXTiledMap.create(documents + 'map.tmx');
log('tilemark-load load_ms=' + (Date.now() - started));

var Tilemark = qf.Scene.extend({
    ctor: function () {
        this._super();
        this.init();
        var size = map.getContentSize();
        this.rangeX = Math.max(1, size.width - kViewWidth);
        this.rangeY = Math.max(1, size.height - kViewHeight);
        this.x = 0;
        this.y = 0;
        this.addChild(map);
        this.scheduleUpdate();
    },
    update: function () {
        this.x = (this.x + 3) % this.rangeX;
        this.y = (this.y + 2) % this.rangeY;
        map.setPosition(-this.x, -this.y);
    },
});

qf.Director.getInstance().runWithScene(new Tilemark());
