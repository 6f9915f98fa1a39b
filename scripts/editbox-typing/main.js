// A game with one edit box in the middle of the screen: what is typed into it is printed when
// editing ends, then the game quits. The box is hidden for part of the typing, which goes on.
var director = qf.Director.getInstance();
var size = director.getWinSize();
var scene = new qf.Scene();
scene.init();
var box = qfui.EditBox.create({ width: 400, height: 60 }, new qfui.Scale9Sprite());
box.setInputMode(6);
box.setPosition(size.width / 2, size.height / 2);
box.setDelegate({
    editBoxEditingDidBegin: function () { qf.log('EDITING'); },
    editBoxTextChanged: function (b, text) {
        if (text === 'hello') {
            b.setVisible(false);
        } else if (text === 'hello quill') {
            b.setVisible(true);
        }
    },
    editBoxEditingDidEnd: function (b) {
        qf.log('TYPED:' + b.getString());
        close();
    },
});
scene.addChild(box);
director.runWithScene(scene);
qf.log('READY');
