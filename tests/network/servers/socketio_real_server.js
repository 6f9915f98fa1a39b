// A real Socket.IO server (socket.io 1.x, 2.x, or 4.x started with allowEIO3, from the npm registry;
// NODE_PATH names the node_modules folder that holds it) for the network tests. Listens on 127.0.0.1
// on a free port, prints "PORT <n>", and serves the namespaces "/", "/a" and "/b" alike until its
// parent (the test) is gone.
//
// Options (milliseconds):
//   --ping-interval N, --ping-timeout N   the server's heartbeat settings
//   --handshake-delay N                   holds each handshake request (a polling GET without sid)
//   --upgrade-delay N                     holds each WebSocket upgrade request
//   --namespace-delay N                   holds each namespace's connection (its middleware)
//
// It prints a line for what happens, in order, so the test can wait for a moment of the handshake
// and see what the server kept:
//   handshake                 a handshake request came (and is held, with --handshake-delay)
//   upgrade                   an upgrade request came (and is held, with --upgrade-delay)
//   open <id>                 a connection (engine.io socket) opened
//   close <id> <reason>       it closed, with socket.io's reason ("ping timeout", "transport close")
//   joining <nsp>             a namespace's connection began (and is held, with --namespace-delay)
//   join <nsp> <id>           the namespace is connected for the connection
//   leave <nsp> <id> <reason> the namespace left it
//
// Events a socket may emit, answered on its own namespace:
//   "echo" (A)            emits "echo" with A
//   "emit-back" (JSON)    emits "payload" with the arguments of the JSON array
//   "sessions"            emits "sessions" with "open=O,sockets=S": connections and namespace sockets
//                         open now
'use strict';

var http = require('http');
var socketio = require('socket.io');

function option(name, fallback) {
    var at = process.argv.indexOf('--' + name);
    return at > 0 ? Number(process.argv[at + 1]) : fallback;
}

var pingInterval = option('ping-interval', 25000);
var pingTimeout = option('ping-timeout', 5000);
var handshakeDelay = option('handshake-delay', 0);
var upgradeDelay = option('upgrade-delay', 0);
var namespaceDelay = option('namespace-delay', 0);

function say() {
    process.stdout.write(Array.prototype.join.call(arguments, ' ') + '\n');
}

var server = http.createServer();
var io = socketio(server, { pingInterval: pingInterval, pingTimeout: pingTimeout, allowEIO3: true });
var openSockets = 0;

// Runs the server's own listeners of the event after the delay the request asks for.
function holdListeners(event, delayFor) {
    var listeners = server.listeners(event).slice();
    server.removeAllListeners(event);
    server.on(event, function () {
        var self = this;
        var args = arguments;
        var run = function () {
            listeners.forEach(function (listener) { listener.apply(self, args); });
        };
        var delay = delayFor(args[0]);
        if (delay > 0) {
            setTimeout(run, delay);
        } else {
            run();
        }
    });
}
holdListeners('request', function (request) {
    if (request.url.indexOf('/socket.io/') === 0 && request.url.indexOf('sid=') < 0) {
        say('handshake');
        return handshakeDelay;
    }
    return 0;
});
holdListeners('upgrade', function () {
    say('upgrade');
    return upgradeDelay;
});

io.engine.on('connection', function (connection) {
    say('open', connection.id);
    connection.on('close', function (reason) { say('close', connection.id, reason); });
});

function serve(namespace) {
    namespace.use(function (socket, next) {
        say('joining', namespace.name);
        if (namespaceDelay > 0) {
            setTimeout(next, namespaceDelay);
        } else {
            next();
        }
    });
    namespace.on('connection', function (socket) {
        var connectionId = socket.conn.id;
        ++openSockets;
        say('join', namespace.name, connectionId);
        socket.on('disconnect', function (reason) {
            --openSockets;
            say('leave', namespace.name, connectionId, reason);
        });
        socket.on('echo', function (data) { socket.emit('echo', data); });
        socket.on('emit-back', function (text) {
            socket.emit.apply(socket, ['payload'].concat(JSON.parse(text)));
        });
        socket.on('sessions', function () {
            socket.emit('sessions', 'open=' + io.engine.clientsCount + ',sockets=' + openSockets);
        });
    });
}
['/', '/a', '/b'].forEach(function (name) { serve(io.of(name)); });

server.listen(0, '127.0.0.1', function () {
    say('PORT', server.address().port);
});

// Ends with the test that started it, however that ends.
var parent = process.ppid;
setInterval(function () {
    if (process.ppid !== parent) {
        process.exit(0);
    }
}, 500).unref();
