// What a game's network objects keep for script (request, socket and Socket.IO handlers, a
// downloader's callbacks, an asset manager's verify and compare functions, an asset-update
// listener's function) is theirs, never a root: an object whose handlers refer back to it is
// collected once it is done and script lets go of it, while a request in flight keeps its handlers
// through any number of collections. The JIT stays on; collections are forced. Each test runs in a
// process of its own, as CTest runs them (the HTTP client answers the first director's scheduler).

#include "ScriptNetworkFixture.h"
#include "support/TrackedOwners.h"

#include <gtest/gtest.h>

#include <string>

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
         "for (var i = 0; i < 4; ++i) sendOne();");
    // Nothing but the requests in flight keeps them.
    EXPECT_EQ(aliveAfterCollections(3), 4);
    ASSERT_TRUE(waitFor("seen.length === 8")) << json("seen");
    EXPECT_EQ(json("seen.filter(function (s) { return s === 'ok'; }).length"), "4");
    EXPECT_LE(aliveAfterCollections(), 1) << "of 4 requests";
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
    // Script holds a socket until it closes (a socket it lets go of is closed by the collector). The
    // server takes one connection at a time.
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
    // Script holds a connection until it is closed (one it lets go of is left by the collector).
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

} // namespace
} // namespace qf::test
