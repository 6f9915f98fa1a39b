// A game with one edit box in the middle of the screen: what is typed into it is printed when
// editing ends, then the game quits.
var director = qf.Director.getInstance();
var size = director.getWinSize();
var scene = new qf.Scene();
scene.init();
var box = qfui.EditBox.create({ width: 400, height: 60 }, new qfui.Scale9Sprite());
box.setInputMode(6);
box.setPosition(size.width / 2, size.height / 2);
box.setDelegate({
    editBoxEditingDidBegin: function () { qf.log('EDITING'); },
    editBoxEditingDidEnd: function (b) {
        qf.log('TYPED:' + b.getString());
        close();
    },
});
scene.addChild(box);
director.runWithScene(scene);
qf.log('READY');
