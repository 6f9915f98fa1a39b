// The game side of the interoperability check: talks to the server whose address the check writes
// into "server.js", prints every step as "INTEROP <step>" and closes the game once done.
require('server.js');

// A running scene, whose scheduler gives the check its timer.
var scene = new qf.Scene();
qf.Director.getInstance().runWithScene(scene);

var steps = [];
function step(text) {
    steps.push(text);
    qf.log('INTEROP ' + text);
}

var socket = SocketIO.connect(INTEROP_URL);
var room = null;
socket.on('connect', function () {
    step('connect');
    socket.emit('echo', 'hello');
});
socket.on('echo', function (data) {
    step('echo ' + data);
    socket.emit('ack-me', 'x');
});
socket.on('acked', function (data) {
    step('acked ' + data);
    socket.send('plain');
});
socket.on('message', function (data) {
    step('message ' + data);
    room = SocketIO.connect(INTEROP_URL + '/room');
    room.on('connect', function () {
        step('room connect');
        room.emit('echo', 'in the room');
    });
    room.on('echo', function (data) {
        step('room echo ' + data);
        room.emit('kick');
    });
    room.on('disconnect', function (data) {
        step('room disconnect ' + data);
        // Heartbeats: stay connected over several ping intervals of the server.
        scene.scheduleOnce(function () {
            socket.emit('echo', 'still here');
            socket.on('echo', function (data) {
                step('after heartbeats ' + data);
                socket.disconnect();
            });
        }, 3.5);
    });
});
socket.on('disconnect', function (data) {
    step('disconnect ' + data);
    step('DONE');
    close();
});
socket.on('error', function (data) {
    step('error ' + data);
    close();
});
