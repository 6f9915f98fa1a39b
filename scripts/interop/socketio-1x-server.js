// A real Socket.IO 1.x server for the interoperability check: listens on 127.0.0.1 on a free port,
// prints "PORT <n>", echoes "echo" events (on "/" and "/room"), answers "ack-me" with an
// acknowledgement and an "acked" event, and disconnects a namespace on "kick".
var http = require('http');
var io = require('socket.io');

var server = http.createServer();
var sockets = io(server, { pingInterval: 1000, pingTimeout: 5000 });

function serve(namespace) {
    namespace.on('connection', function (socket) {
        socket.on('echo', function (data) { socket.emit('echo', data); });
        socket.on('ack-me', function (data, ack) {
            if (typeof ack === 'function') {
                ack('ok');
            }
            socket.emit('acked', 'ok');
        });
        socket.on('message', function (data) { socket.send(data); });
        socket.on('kick', function () { socket.disconnect(); });
    });
}
serve(sockets.of('/'));
serve(sockets.of('/room'));

server.listen(0, '127.0.0.1', function () {
    console.log('PORT ' + server.address().port);
});
// Ends with the check.
setTimeout(function () { process.exit(0); }, 60000);
