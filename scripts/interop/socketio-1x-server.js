// A real Socket.IO 1.x or 2.x server for the interoperability check: listens on 127.0.0.1 on a free
// port, prints "PORT <n>", and serves the namespaces "/", "/room", "/a" and "/b" alike. Events a
// socket may emit, answered on its own namespace:
//   "echo" (A)       emits "echo" with A
//   "ack-me"         acknowledges, then emits "acked"
//   a message M      is sent back as a message
//   "kick"           disconnects this namespace (the transport stays)
//   "kick-all"       disconnects every namespace of the connection, in the order they connected
//   "disconnect-me"  socket.disconnect(true): every namespace's disconnect packet, then the close
//   "close"          closes the transport without a disconnect packet
//   "drop"           drops the transport's TCP connection without a word
//   "namespaces"     emits "namespaces" with the connection's namespaces, separated by " "
//   "sessions"       emits "sessions" with "handshakes=H,open=O": the connections the server has
//                    accepted so far and those open now
var http = require('http');
var io = require('socket.io');

var server = http.createServer();
var sockets = io(server, { pingInterval: 1000, pingTimeout: 5000 });
var handshakes = 0;
sockets.engine.on('connection', function () { handshakes++; });

// The connection's sockets, one per namespace, in the order they connected.
function socketsOf(socket) {
    var client = socket.client;
    return Object.keys(client.sockets).map(function (id) { return client.sockets[id]; });
}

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
        socket.on('kick-all', function () {
            socketsOf(socket).forEach(function (each) { each.disconnect(); });
        });
        socket.on('disconnect-me', function () { socket.disconnect(true); });
        socket.on('close', function () { socket.conn.close(); });
        socket.on('drop', function () { socket.conn.transport.socket._socket.destroy(); });
        socket.on('namespaces', function () {
            socket.emit('namespaces', socketsOf(socket).map(function (each) { return each.nsp.name; }).join(' '));
        });
        socket.on('sessions', function () {
            socket.emit('sessions', 'handshakes=' + handshakes + ',open=' + sockets.engine.clientsCount);
        });
    });
}
['/', '/room', '/a', '/b'].forEach(function (name) { serve(sockets.of(name)); });

server.listen(0, '127.0.0.1', function () {
    console.log('PORT ' + server.address().port);
});
// Ends with the check.
setTimeout(function () { process.exit(0); }, 600000);
