// What a game's network objects keep for script (request, socket and Socket.IO handlers, a
// downloader's callbacks, an asset manager's verify and compare functions, an asset-update
// listener's function) is theirs, never a root: an object whose handlers refer back to it is
// collected once it is done and script lets go of it, while one with work under way (a request in
// flight, a download running, a socket connecting or open) keeps its handlers through any number
// of collections, with no script reference. The JIT stays on; collections are forced. Each test
// runs in a process of its own, as CTest runs them (the HTTP client answers the first director's
// scheduler).

#include "DownloadTestSupport.h"
#include "HttpTestSupport.h"
#include "ScriptNetworkFixture.h"
#include "network/HttpTransferQueue.h"
#include "network/WebSocket.h"
#include "network/XMLHttpRequest.h"
#include "scripting/script-engine/Object.h"
#include "support/TrackedOwners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {
namespace {

class NetworkCallbackOwners : public ScriptNetworkTest {
protected:
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        eval(kTrackedOwnersScript);
        eval("var seen = [];");
    }

    int aliveAfterCollections(int rounds = 12)
    {
        return collectTracked([](const std::string& code) { return eval(code); }, [this] { runFrames(1); }, rounds);
    }

    // Runs frames, with a collection before each, until the script condition holds.
    bool waitCollectingEveryFrame(const std::string& condition, double seconds = 15.0)
    {
        return pumpUntil(
            [&] {
                eval("collectFrom(0);");
                return eval("!!(" + condition + ")").toBoolean();
            },
            seconds);
    }
};

class HttpCallbackOwners : public NetworkCallbackOwners {
protected:
    void SetUp() override
    {
        NetworkCallbackOwners::SetUp();
        ASSERT_NE(server.port(), 0);
    }
    std::string url(const std::string& path) const { return quoted(server.url("http", path)); }

    TestServer server{"http_server.py"};
};

TEST_F(HttpCallbackOwners, ARequestInFlightKeepsItsHandlersAndADoneOneIsCollected)
{
    eval("function sendOne() {"
         "  var xhr = track(new XMLHttpRequest());"
         "  xhr.onload = function () { seen.push(xhr.responseText); };"
         "  xhr.onloadend = function () { seen.push('end:' + xhr.readyState); };"
         "  xhr.open('GET', " + url("/late?after=0.5&text=ok") + "); xhr.send();"
         "}"
         "for (var i = 0; i < 10; ++i) sendOne();");
    // Nothing but the requests in flight, or waiting for a connection, keeps them.
    EXPECT_EQ(aliveAfterCollections(3), 10);
    ASSERT_TRUE(waitFor("seen.length === 20")) << json("seen");
    EXPECT_EQ(json("seen.filter(function (s) { return s === 'ok'; }).length"), "10");
    EXPECT_LE(aliveAfterCollections(), 1) << "of 10 requests";
}

// A request in flight when the game restarts its script machine is given back by everything that
// held it: whether its answer had come before the restart's frame, or its server never finishes
// the answer, and also when it is an object's second send, after its first timed out. The test's
// own reference is then the only one left.
TEST_F(HttpCallbackOwners, ARequestInFlightAtARestartIsFreed)
{
    const struct {
        const char* name;
        const char* path;
        bool answeredBeforeRestart;
        bool sentAgainAfterATimeout;
    } cases[] = {
        {"answered", "/hello", true, false},
        {"never finished", "/slow?delay=0.2", false, false},
        {"sent again", "/slow?delay=0.2", false, true},
    };
    for (const auto& row : cases) {
        eval("var xhr = new XMLHttpRequest(), gaveUp = false; xhr.ontimeout = function () { gaveUp = true; };");
        const se::Value script = eval("xhr");
        ASSERT_TRUE(script.isObject()) << row.name;
        auto* native = static_cast<XMLHttpRequest*>(script.toObject()->getPrivateData());
        ASSERT_NE(native, nullptr) << row.name;
        native->retain();
        if (row.sentAgainAfterATimeout) {
            eval("xhr.timeout = 200; xhr.open('GET', " + url("/late?after=0.6&text=late") + "); xhr.send();");
            ASSERT_TRUE(waitFor("gaveUp")) << row.name;
            // The late answer of the send given up on gives its reference back.
            ASSERT_TRUE(pumpUntil([native] { return native->getReferenceCount() == 2; })) << row.name;
            output([] { eval("xhr.timeout = 0;"); });
        }
        eval("xhr.open('GET', " + url(row.path) + "); xhr.send();");
        if (row.answeredBeforeRestart) {
            // No frame runs meanwhile: the answer waits for the next one, which the restart takes.
            std::this_thread::sleep_for(std::chrono::seconds(3));
        }
        eval("__restartVM();");
        output([this] { runFrames(1); });
        jsb_register_all_modules();
        output([] { se::ScriptEngine::getInstance()->start(); });
        EXPECT_TRUE(pumpUntil([native] { return native->getReferenceCount() == 1; }, 20.0))
            << row.name << ": " << native->getReferenceCount() << " references";
        native->release();
    }
}

// The same holds when the game ends: an answer that came before the ending frame is handed over
// as the director ends, so nothing of the request is left behind.
TEST_F(HttpCallbackOwners, ARequestAnsweredWhenTheGameEndsIsFreed)
{
    eval("var xhr = new XMLHttpRequest(); xhr.open('GET', " + url("/hello") + "); xhr.send();");
    const se::Value script = eval("xhr");
    ASSERT_TRUE(script.isObject());
    auto* native = static_cast<XMLHttpRequest*>(script.toObject()->getPrivateData());
    ASSERT_NE(native, nullptr);
    native->retain();
    // No frame runs meanwhile: the answer waits for the next one, which the end takes.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    output([this] {
        se::ScriptEngine::getInstance()->cleanup();
        director->end();
        director->mainLoop();
    });
    EXPECT_EQ(native->getReferenceCount(), 1u);
    native->release();
    // What the fixture ends is a director of its own.
    director = Director::getInstance();
}

// Requests still waiting for a connection when the game restarts its script machine or ends are
// given up there: none of them ever reaches the server, none of their handlers runs, and every one
// is freed, as are, after a restart, the six in flight ahead of them. (After the end nothing runs
// the first director's frames, which those six answer.)
TEST_F(HttpCallbackOwners, RequestsWaitingForAConnectionAtARestartOrTheEndAreFreedUnstarted)
{
    const struct {
        const char* name;
        bool ends;
    } cases[] = {{"restart", false}, {"end", true}};
    for (const auto& row : cases) {
        const std::string group = row.name;
        eval("var requests = [];"
             "for (var i = 0; i < 10; ++i) {"
             "  var xhr = new XMLHttpRequest();"
             "  xhr.onload = xhr.onerror = xhr.onloadend = function () { log('handler ran'); };"
             "  xhr.open('GET', " + quoted(server.url("http", "")) + " + '/count?after=3&group=" + group +
             "&id=" + group + "' + i); xhr.send(); requests.push(xhr);"
             "}");
        const auto heardOfGroup = [this, &group] {
            const CountedRequests counted = countedRequests(server);
            return std::count_if(counted.arrived.begin(), counted.arrived.end(),
                                 [&group](const std::string& id) { return id.rfind(group, 0) == 0; });
        };
        const long inFlight = static_cast<long>(network::HttpTransferQueue::kMaxConnectionsPerHost);
        // The first six are under way, the other four wait.
        ASSERT_TRUE(pumpUntil([&] { return heardOfGroup() == inFlight; })) << row.name;
        std::vector<XMLHttpRequest*> natives;
        for (int index = 0; index < 10; ++index) {
            const se::Value script = eval("requests[" + std::to_string(index) + "]");
            ASSERT_TRUE(script.isObject()) << row.name;
            natives.push_back(static_cast<XMLHttpRequest*>(script.toObject()->getPrivateData()));
            ASSERT_NE(natives.back(), nullptr) << row.name;
            natives.back()->retain();
        }
        std::string log;
        if (row.ends) {
            log = output([this] {
                se::ScriptEngine::getInstance()->cleanup();
                director->end();
                director->mainLoop();
            });
            director = Director::getInstance();
        } else {
            eval("__restartVM();");
            log = output([this] { runFrames(1); });
            jsb_register_all_modules();
            output([] { se::ScriptEngine::getInstance()->start(); });
        }
        const auto freedFrom = natives.begin() + (row.ends ? network::HttpTransferQueue::kMaxConnectionsPerHost : 0);
        log += output([&] {
            pumpUntil([&] {
                return std::all_of(freedFrom, natives.end(),
                                   [](XMLHttpRequest* native) { return native->getReferenceCount() == 1; });
            }, 20.0);
        });
        for (auto native = freedFrom; native != natives.end(); ++native) {
            EXPECT_EQ((*native)->getReferenceCount(), 1u) << row.name << " request " << native - natives.begin();
        }
        for (XMLHttpRequest* native : natives) {
            native->release();
        }
        EXPECT_EQ(log.find("handler ran"), std::string::npos) << row.name << "\n" << log;
        EXPECT_EQ(heardOfGroup(), inFlight) << row.name;
    }
}

TEST_F(NetworkCallbackOwners, ADownloaderWhoseCallbacksReferToItIsCollectedOnceDropped)
{
    eval("function makeOne() {"
         "  var d = track(new jsb.Downloader());"
         "  d.setOnTaskError(function () { return d; });"
         "  d.setOnTaskProgress(function () { return d; });"
         "  d.setOnFileTaskSuccess(function () { return d; });"
         "}"
         "for (var i = 0; i < 6; ++i) makeOne();");
    EXPECT_LE(aliveAfterCollections(), 1) << "of 6 downloaders";
}

class DownloadCallbackOwners : public NetworkCallbackOwners {
protected:
    void SetUp() override
    {
        NetworkCallbackOwners::SetUp();
        ASSERT_NE(server.port(), 0);
    }
    std::string url(const std::string& route, const std::string& file) const { return quoted(server.url(route, file)); }
    std::string local(const std::string& name) const { return quoted(documents.path() + name); }

    DownloadServer server;
};

// Only its tasks keep a downloader: every task ends with its callback, the last one too when a
// quicker one ended first, and once all have ended the downloader goes.
TEST_F(DownloadCallbackOwners, ADownloaderKeepsItsCallbacksWhileATaskIsUnderWayAndIsCollectedOnceAllEnded)
{
    server.put("a.txt", "first");
    server.put("b.txt", "second");
    eval("function startOne(tasks) {"
         "  var d = track(new jsb.Downloader());"
         "  d.setOnFileTaskSuccess(function (task) { seen.push('success:' + task.identifier); });"
         "  d.setOnTaskError(function (task, code) { seen.push('error:' + task.identifier + ':' + code); });"
         "  tasks.forEach(function (t) { d.createDownloadFileTask(t[0], t[1], t[2]); });"
         "}"
         "startOne([[" + url("delay", "400/a.txt") + ", " + local("slow.txt") + ", 'slow']]);"
         "startOne([[" + url("delay", "400/missing.txt") + ", " + local("missing.txt") + ", 'missing']]);"
         "startOne([[" + url("files", "b.txt") + ", " + local("fast.txt") + ", 'fast'],"
         "          [" + url("delay", "900/a.txt") + ", " + local("later.txt") + ", 'later']]);");
    ASSERT_TRUE(waitCollectingEveryFrame("seen.length === 4")) << json("seen");
    EXPECT_EQ(json("seen.sort()"), R"(["error:missing:-3","success:fast","success:later","success:slow"])");
    EXPECT_EQ(readFile(documents.path() + "slow.txt"), "first");
    EXPECT_EQ(readFile(documents.path() + "fast.txt"), "second");
    EXPECT_EQ(readFile(documents.path() + "later.txt"), "first");
    EXPECT_LE(aliveAfterCollections(), 1) << "of 3 downloaders";
}

TEST_F(NetworkCallbackOwners, AnAssetManagerAndItsListenersAreCollectedOnceDropped)
{
    eval(R"JS(function makeOne() {
        var dispatcher = qf.Director.getInstance().getEventDispatcher();
        var am = track(new qf.AssetsManager('', 'assets', function () { return am ? 0 : 1; }));
        am.setVerifyCallback(function () { return !!am; });
        am.setVersionCompareHandle(function () { return am ? 0 : 1; });
        var created = track(qf.EventListenerAssetsManager.create(am, function () { return [am, created]; }));
        var made = track(new qf.EventListenerAssetsManager());
        made.init(am, function () { return [am, made]; });
        // A listener registered and removed again goes too.
        dispatcher.addEventListenerWithFixedPriority(created, 1);
        dispatcher.removeListener(created);
    }
    for (var i = 0; i < 6; ++i) makeOne();)JS");
    EXPECT_LE(aliveAfterCollections(), 1) << "of 18 managers and listeners";
}

TEST_F(NetworkCallbackOwners, ARegisteredAssetUpdateListenerKeepsItsFunction)
{
    eval(R"JS(var manager = new qf.AssetsManager('', 'assets');
    (function () {
        var listener = track(qf.EventListenerAssetsManager.create(manager, function (e) {
            seen.push(e.getAssetsManagerEx() === manager);
        }));
        qf.Director.getInstance().getEventDispatcher().addEventListenerWithFixedPriority(listener, 1);
    })();)JS");
    // Only the dispatcher keeps the listener.
    EXPECT_EQ(aliveAfterCollections(4), 1);
    // Without a local manifest, a check reports that to the listener.
    eval("manager.checkUpdate();");
    ASSERT_TRUE(waitFor("seen.length > 0"));
    EXPECT_EQ(json("seen"), "[true]");
}

class WebSocketCallbackOwners : public NetworkCallbackOwners {
protected:
    void SetUp() override
    {
        NetworkCallbackOwners::SetUp();
        ASSERT_NE(server.port(), 0);
    }
    std::string url() const { return quoted(server.url("ws", "/")); }

    TestServer server{"ws_server.py"};
};

TEST_F(WebSocketCallbackOwners, AClosedSocketWhoseHandlersReferToItIsCollectedOnceDropped)
{
    // Script holds a socket until it closes. The server takes one connection at a time.
    eval("var open = []; function connectOne() {"
         "  var ws = track(new WebSocket(" + url() + "));"
         "  ws.onopen = function () { ws.close(); };"
         "  ws.onclose = function () { seen.push('closed:' + ws.readyState); };"
         "  ws.onerror = function () { return ws; };"
         "  open.push(ws);"
         "}");
    for (int socket = 1; socket <= 3; ++socket) {
        eval("connectOne();");
        ASSERT_TRUE(waitFor("seen.length === " + std::to_string(socket))) << json("seen");
    }
    eval("open.length = 0;");
    EXPECT_LE(aliveAfterCollections(), 1) << "of 3 sockets";
}

// A socket nobody keeps hears every message and its close, whichever side ends the connection, and
// goes once it has closed.
TEST_F(WebSocketCallbackOwners, ASocketNobodyKeepsHearsItsMessagesAndItsCloseAndIsCollectedAfter)
{
    eval("var heard = {}; function connectOne(name, url, onOpen, onMessage) {"
         "  var got = heard[name] = [];"
         "  var ws = track(new WebSocket(url));"
         "  ws.onopen = function () { onOpen(ws); };"
         "  ws.onmessage = function (e) { got.push(e.data); onMessage(ws, got.length); };"
         "  ws.onerror = function (e) { got.push(e.type + ':' + (e.target === ws)); };"
         "  ws.onclose = function (e) { got.push(e.type + ':' + (e.target === ws) + ':' + ws.readyState); };"
         "}");
    const struct {
        const char* name;
        std::string url;
        const char* onOpen;    // with ws
        const char* onMessage; // with ws and count, the messages so far
        const char* heard;
    } cases[] = {
        {"server closes", url(), "ws.send('send-ticks:5:60');", "",
         R"(["tick 1","tick 2","tick 3","tick 4","tick 5","close:true:3"])"},
        // Ticks far enough apart that the close reaches the server before its fourth, also on a
        // loaded machine.
        {"client closes", url(), "ws.send('send-ticks:20:500');", "if (count === 3) ws.close();",
         R"(["tick 1","tick 2","tick 3","close:true:3"])"},
        {"refused", quoted("ws://127.0.0.1:1/"), "", "", R"(["error:true","close:true:3"])"},
    };
    for (const auto& row : cases) {
        const std::string heard = "heard[" + quoted(row.name) + "]";
        eval("connectOne(" + quoted(row.name) + ", " + row.url + ", function (ws) { " + row.onOpen
             + " }, function (ws, count) { " + row.onMessage + " });");
        ASSERT_TRUE(waitCollectingEveryFrame(heard + ".some(function (e) { return e.indexOf('close:') === 0; })"))
            << row.name << ": " << json(heard);
        EXPECT_EQ(json(heard), row.heard) << row.name;
    }
    EXPECT_LE(aliveAfterCollections(), 1) << "of 3 sockets";
}

// A socket still open when the script machine ends is given back by everything that held it once
// its close arrives: the test's own reference is then the only one left.
TEST_F(WebSocketCallbackOwners, ASocketOpenWhenTheScriptMachineEndsIsFreedWithItsClose)
{
    eval("var ws = new WebSocket(" + url() + "), opened = false; ws.onopen = function () { opened = true; };");
    ASSERT_TRUE(waitFor("opened"));
    const se::Value script = eval("ws");
    ASSERT_TRUE(script.isObject());
    auto* native = static_cast<network::WebSocket*>(script.toObject()->getPrivateData());
    ASSERT_NE(native, nullptr);
    native->retain();
    output([] { se::ScriptEngine::getInstance()->cleanup(); });
    EXPECT_TRUE(pumpUntil([native] { return native->getReferenceCount() == 1; }))
        << native->getReferenceCount() << " references";
    EXPECT_TRUE(contains(output([native] { native->release(); }), "In the destructor of WebSocket"));
}

class SocketIOCallbackOwners : public NetworkCallbackOwners {
protected:
    void SetUp() override
    {
        NetworkCallbackOwners::SetUp();
        ASSERT_NE(server.port(), 0);
    }
    std::string url() const { return quoted(server.url("http", "")); }

    TestServer server{"socketio_server.py", {"--version", "1.x"}};
};

TEST_F(SocketIOCallbackOwners, AConnectionWhoseHandlersReferToItIsCollectedOnceDisconnectedAndDropped)
{
    // Script holds a connection until it is closed.
    eval("var open = []; function connectOne() {"
         "  var socket = track(SocketIO.connect(" + url() + "));"
         "  socket.on('connect', function () { seen.push('connect'); socket.disconnect(); });"
         "  socket.on('disconnect', function () { seen.push('disconnect:' + (this === socket)); });"
         "  socket.on('echo', function () { return socket; });"
         "  open.push(socket);"
         "}");
    for (int connection = 1; connection <= 3; ++connection) {
        eval("connectOne();");
        ASSERT_TRUE(waitFor("seen.filter(function (s) { return s === 'disconnect:true'; }).length === "
                            + std::to_string(connection)))
            << json("seen");
    }
    eval("open.length = 0;");
    EXPECT_LE(aliveAfterCollections(), 1) << "of 3 connections";
}

// A connection nobody keeps hears every event and its disconnect, whichever side ends it (the game
// too, before it connected), and goes once it has closed. One connection at a time: connections to one server share a transport.
TEST_F(SocketIOCallbackOwners, AConnectionNobodyKeepsHearsItsEventsAndItsDisconnectAndIsCollectedAfter)
{
    eval("var heard = {}; function connectOne(name, url, onConnect, onTick, atOnce) {"
         "  var got = heard[name] = [];"
         "  var socket = track(SocketIO.connect(url));"
         "  socket.on('connect', function () { got.push('connect'); onConnect(socket); });"
         "  socket.on('tick', function (data) { got.push('tick:' + data); onTick(socket, got.length - 1); });"
         "  socket.on('error', function () { got.push('error:' + (this === socket)); });"
         "  socket.on('disconnect', function (data) { got.push('disconnect:' + data + ':' + (this === socket)); });"
         "  atOnce(socket);"
         "}");
    const struct {
        const char* name;
        std::string url;
        const char* onConnect; // with socket
        const char* onTick;    // with socket and count, the ticks so far
        const char* atOnce;    // with socket, right after it was made
        const char* heard;
    } cases[] = {
        {"server closes", url(), "socket.emit('ticks', '4:60');", "", "",
         R"(["connect","tick:\"1\"","tick:\"2\"","tick:\"3\"","tick:\"4\"","disconnect:null:true"])"},
        // Ticks that arrive while the handler runs are not heard once it has left.
        {"client leaves", url(), "socket.emit('ticks', '20:60');",
         "if (count === 2) { var t = Date.now(); while (Date.now() - t < 250) {} socket.disconnect(); }", "",
         R"(["connect","tick:\"1\"","tick:\"2\"","disconnect:null:true"])"},
        {"refused", quoted("http://127.0.0.1:1"), "", "", "", R"(["error:true","disconnect:null:true"])"},
        {"given up before it connected", url(), "", "", "socket.disconnect();", R"(["disconnect:null:true"])"},
    };
    for (const auto& row : cases) {
        const std::string heard = "heard[" + quoted(row.name) + "]";
        eval("connectOne(" + quoted(row.name) + ", " + row.url + ", function (socket) { " + row.onConnect
             + " }, function (socket, count) { " + row.onTick + " }, function (socket) { " + row.atOnce + " });");
        ASSERT_TRUE(waitCollectingEveryFrame(heard + ".some(function (e) { return e.indexOf('disconnect:') === 0; })"))
            << row.name << ": " << json(heard);
        EXPECT_EQ(json(heard), row.heard) << row.name;
    }
    EXPECT_LE(aliveAfterCollections(), 1) << "of 4 connections";
}

} // namespace
} // namespace qf::test
