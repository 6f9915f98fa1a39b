// The game side of the namespace rows of the interoperability check, against the server whose
// address the check writes into "server.js". Each row opens one namespace pattern's sockets in one
// frame (the server must count one new connection), ends the connection one way, with or without
// the first socket's "disconnect" handler disconnecting the others, and checks that every socket
// it ended heard "disconnect" exactly once. A last step leaves one namespace and asks the server
// which it still holds. Prints "INTEROP PASS <row>" or "INTEROP FAIL <row>: <why>" per row, then
// "INTEROP DONE", and closes the game.
require('server.js');

var scene = new qf.Scene();
qf.Director.getInstance().runWithScene(scene);

function say(text) {
    qf.log('INTEROP ' + text);
}

function after(seconds, callback) {
    scene.scheduleOnce(callback, seconds);
}

// Calls done(true) once condition() holds, or done(false) after the given seconds.
function waitUntil(condition, seconds, done) {
    if (condition()) {
        done(true);
    } else if (seconds <= 0) {
        done(false);
    } else {
        after(0.05, function () { waitUntil(condition, seconds - 0.05, done); });
    }
}

var patterns = [
    { name: 'default only', paths: [''] },
    { name: 'default and two namespaces', paths: ['', '/a', '/b'] },
    { name: 'namespaces only', paths: ['/a', '/b'] },
];

// endsFirstOnly: when the first socket is a namespace among others, only it ends.
var endings = [
    { name: 'server disconnect packet', run: function (s) { s[0].emit('disconnect-me'); } },
    { name: 'server kicks every namespace', run: function (s) { s[0].emit('kick-all'); } },
    { name: 'server closes', run: function (s) { s[0].emit('close'); } },
    { name: 'transport drops', run: function (s) { s[0].emit('drop'); } },
    { name: 'game disconnects the first', run: function (s) { s[0].disconnect(); }, endsFirstOnly: true },
    {
        name: 'game disconnects each, last first',
        run: function (s) { s.slice().reverse().forEach(function (socket) { socket.disconnect(); }); },
    },
];

var rows = [];
patterns.forEach(function (pattern) {
    endings.forEach(function (ending) {
        [false, true].forEach(function (handler) {
            rows.push({ pattern: pattern, ending: ending, handler: handler });
        });
    });
});

var handshakes = 0;
var failures = 0;

function fail(row, why) {
    failures++;
    say('FAIL ' + row + ': ' + why);
}

// The pattern's sockets, opened now, each counting its events.
function openAll(paths, handler) {
    var set = { sockets: [], connects: [], disconnects: [], answers: {} };
    paths.forEach(function (path, index) {
        var socket = SocketIO.connect(INTEROP_URL + path);
        set.connects.push(0);
        set.disconnects.push(0);
        socket.on('connect', function () { set.connects[index]++; });
        socket.on('disconnect', function () {
            set.disconnects[index]++;
            if (index === 0 && handler) {
                set.sockets.slice(1).forEach(function (other) { other.disconnect(); });
            }
        });
        ['sessions', 'namespaces'].forEach(function (name) {
            socket.on(name, function (data) { set.answers[name] = JSON.parse(data); });
        });
        set.sockets.push(socket);
    });
    return set;
}

// Asks the server through the first socket; done(answer, or null when none came).
function ask(set, name, done) {
    delete set.answers[name];
    set.sockets[0].emit(name);
    waitUntil(function () { return name in set.answers; }, 5, function (answered) {
        done(answered ? set.answers[name] : null);
    });
}

function runRow(index) {
    if (index === rows.length) {
        leaveOneNamespace();
        return;
    }
    var row = rows[index];
    var name = row.pattern.name + ' / ' + row.ending.name + (row.handler ? ' / handler disconnects the others' : '');
    var set = openAll(row.pattern.paths, row.handler);
    var next = function () {
        set.sockets.forEach(function (socket) { socket.disconnect(); });
        after(0.5, function () { runRow(index + 1); });
    };
    waitUntil(function () { return set.connects.every(function (count) { return count > 0; }); }, 10, function (ok) {
        if (!ok) {
            fail(name, 'connects ' + JSON.stringify(set.connects));
            next();
            return;
        }
        ask(set, 'sessions', function (sessions) {
            var now = sessions ? Number(/handshakes=(\d+)/.exec(sessions)[1]) : handshakes;
            if (now !== handshakes + 1) {
                fail(name, 'the server accepted ' + (now - handshakes) + ' connections for one frame\'s sockets');
            }
            handshakes = now;
            var firstOnly = row.ending.endsFirstOnly && row.pattern.paths[0] !== '' && !row.handler;
            var ended = firstOnly ? 1 : set.sockets.length;
            row.ending.run(set.sockets);
            waitUntil(function () {
                return set.disconnects.slice(0, ended).every(function (count) { return count > 0; });
            }, 10, function () {
                // Time for a second "disconnect" to come, were there one.
                after(1, function () {
                    var expected = set.disconnects.map(function (count, i) { return i < ended ? 1 : 0; });
                    if (JSON.stringify(set.disconnects) === JSON.stringify(expected)) {
                        say('PASS ' + name);
                    } else {
                        fail(name, 'disconnects ' + JSON.stringify(set.disconnects) + ', expected '
                             + JSON.stringify(expected));
                    }
                    next();
                });
            });
        });
    });
}

// The game leaves /b: it hears "disconnect" at once, and the server keeps it in "/" and /a only.
function leaveOneNamespace() {
    var name = 'the game leaves one namespace';
    var set = openAll(['', '/a', '/b'], false);
    waitUntil(function () { return set.connects.every(function (count) { return count > 0; }); }, 10, function (ok) {
        if (!ok) {
            fail(name, 'connects ' + JSON.stringify(set.connects));
            finish();
            return;
        }
        set.sockets[2].disconnect();
        if (JSON.stringify(set.disconnects) !== '[0,0,1]') {
            fail(name, 'disconnects ' + JSON.stringify(set.disconnects));
        }
        ask(set, 'namespaces', function (namespaces) {
            if (namespaces === '/ /a') {
                say('PASS ' + name);
            } else {
                fail(name, 'the server holds ' + JSON.stringify(namespaces));
            }
            set.sockets[0].disconnect();
            after(0.5, finish);
        });
    });
}

function finish() {
    say(failures ? 'FAILED ' + failures + ' of ' + (rows.length + 1) : 'all ' + (rows.length + 1) + ' rows pass');
    say('DONE');
    close();
}

runRow(0);
