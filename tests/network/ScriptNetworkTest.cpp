// XMLHttpRequest, WebSocket and SocketIO as a game script uses them, against the test servers.

#include "ScriptNetworkFixture.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qf::test::closedPort;
using qf::test::ScriptNetworkTest;
using qf::test::pumpFor;
using qf::test::TestServer;

// Every handler pushes "<event>:<readyState>" to the global "seen".
const char* const kRecordingRequest = R"(
var seen = [];
function recordingRequest() {
    var xhr = new XMLHttpRequest();
    ['loadstart', 'load', 'loadend', 'readystatechange', 'abort', 'error', 'timeout'].forEach(function (name) {
        xhr['on' + name] = function () { seen.push(name + ':' + this.readyState); };
    });
    return xhr;
}
)";

// The HTTP client hands its results to the scheduler of the first director of the process: like the
// other HTTP tests, these run one process per test (as CTest runs them).
class ScriptXMLHttpRequestTest : public ScriptNetworkTest {
protected:
    // The base set-up comes first because eval() needs the script engine running. A zero port
    // stops the set-up at the ASSERT, and GoogleTest then skips the test body but still runs the
    // tear-down.
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        ASSERT_NE(server.port(), 0);
        eval(kRecordingRequest);
    }
    // Gives the address as a single-quoted script literal, ready to be spliced into code passed to
    // eval(). Nothing is escaped, so a path holding a single quote would end the literal early.
    std::string url(const std::string& path) const { return quoted(server.url("http", path)); }

    // A member of the fixture, so each test gets a server of its own, built before SetUp() and
    // destroyed after TearDown().
    TestServer server{"http_server.py"};
};

TEST_F(ScriptXMLHttpRequestTest, ACompletedRequestFiresItsEventsInOrderAndReadsBack)
{
    // The argument of push() is evaluated before the push itself. open() fires readystatechange
    // while it runs, so "readystatechange:1" lands in the list ahead of "open:true". The second
    // push reads the state, status and text of a request that is opened but not sent.
    eval("var xhr = recordingRequest(); seen.push('open:' + xhr.open('POST', " + url("/echo") + "));"
         "seen.push('state:' + xhr.readyState + ',' + xhr.status + ',' + JSON.stringify(xhr.responseText));"
         "xhr.setRequestHeader('X-Script', 'yes'); xhr.send('the body');");
    ASSERT_TRUE(waitFor("seen.indexOf('loadend:4') >= 0"));
    // The whole list is compared, so an extra, missing or reordered event fails the test. The
    // state goes from 1 straight to 4: no event is expected for states 2 and 3.
    EXPECT_EQ(events(), R"(["readystatechange:1","open:true","state:1,0,\"\"","loadstart:1",)"
                        R"("readystatechange:4","load:4","loadend:4"])");
    EXPECT_EQ(json("xhr.status"), "200");
    EXPECT_EQ(json("xhr.statusText"), "\"200 OK\"");
    const std::string text = eval("xhr.responseText").toString();
    EXPECT_NE(text.find("POST"), std::string::npos) << text;
    EXPECT_NE(text.find("X-Script=yes"), std::string::npos) << text;
    EXPECT_NE(text.find("the body"), std::string::npos) << text;
    EXPECT_EQ(json("xhr.response === xhr.responseText"), "true");
    // The header counts bytes and the script's length counts UTF-16 units. They agree only while
    // each character of the echoed text takes one byte, so keep the request ASCII.
    EXPECT_EQ(json("xhr.getResponseHeader('content-length') === String(xhr.responseText.length)"), "true");
    EXPECT_EQ(json("/content-length: \\d+/i.test(xhr.getAllResponseHeaders())"), "true");
    EXPECT_EQ(json("xhr.responseXML"), "null");
    EXPECT_EQ(json("xhr.open('GET', 'http://x/')"), "false"); // only from UNSENT
}

TEST_F(ScriptXMLHttpRequestTest, ResponseTypesGiveTextArrayBuffersAndJson)
{
    // The response is read once before send(), to pin down that an unfinished request answers null
    // instead of an empty buffer.
    eval("var xhr = recordingRequest(); xhr.open('GET', " + url("/headers?X-A=1") + ");"
         "xhr.responseType = 'arraybuffer'; var early = xhr.response; xhr.send();");
    EXPECT_EQ(json("early"), "null");
    ASSERT_TRUE(waitFor("xhr.readyState === 4"));
    EXPECT_EQ(json("xhr.responseType"), "\"arraybuffer\"");
    EXPECT_EQ(json("xhr.response instanceof ArrayBuffer"), "true");
    EXPECT_EQ(json("String.fromCharCode.apply(null, new Uint8Array(xhr.response))"), "\"headers\"");
    EXPECT_EQ(json("xhr.response !== xhr.response"), "true"); // a new buffer per read
    EXPECT_EQ(json("xhr.getResponseHeader('X-A')"), "\"1\"");

    // The type is changed after the transfer ended, without a new request. The body already
    // received is read again under the new type, which is why the same "headers" text that filled
    // a buffer above now gives null.
    eval("xhr.responseType = 'json'");
    EXPECT_EQ(json("xhr.response"), "null"); // "headers" is no JSON
    const std::string printedText = printed("xhr.responseType = 'xml'");
    EXPECT_TRUE(contains(printedText, "The response type (xml) isn't supported!")) << printedText;
    // A refused type leaves the previous one in place: still "json", not "xml" and not a default.
    EXPECT_EQ(json("xhr.responseType"), "\"json\"");

    eval("var j = recordingRequest(); j.open('POST', " + url("/echo") + "); j.responseType = 'json';"
         "j.send('{\"a\": [1, 2]}');");
    ASSERT_TRUE(waitFor("j.readyState === 4"));
    EXPECT_EQ(json("typeof j.response"), "\"object\"");
}

TEST_F(ScriptXMLHttpRequestTest, BodiesOfEveryKindAndRefusedOnes)
{
    // A typed array sends only the bytes of its view.
    eval("var t = recordingRequest(); t.open('POST', " + url("/echo") + ");"
         "t.send(new Uint8Array([65, 66, 67, 68, 69]).subarray(1, 3));");
    // subarray(1, 3) of the bytes 65 to 69 is 66 and 67, "BC". The pattern wants a blank line
    // right before these two letters and the end of the text right after, so sending the whole
    // underlying buffer, "ABCDE", would not match.
    ASSERT_TRUE(waitFor("t.readyState === 4"));
    EXPECT_EQ(json("/\\n\\nBC$/.test(t.responseText)"), "true") << json("t.responseText");

    eval("var b = recordingRequest(); b.open('POST', " + url("/echo") + ");"
         "b.send(new Uint8Array([120, 121]).buffer);");
    ASSERT_TRUE(waitFor("b.readyState === 4"));
    EXPECT_EQ(json("/\\n\\nxy$/.test(b.responseText)"), "true") << json("b.responseText");

    // One row for each refused body: the script expression put between the parentheses of send(),
    // and the text that has to be printed. Numbers and booleans are refused by their type, a plain
    // object for being neither a typed array nor a buffer.
    struct Refused {
        const char* body;
        const char* message;
    };
    const Refused refused[] = {
        {"42", "args[0] type: number isn't supported!"},
        {"true", "args[0] type: boolean isn't supported!"},
        {"({})", "args[0] isn't a typed array or an array buffer"},
    };
    for (const Refused& entry : refused) {
        // The list is emptied after open(), which has just pushed "readystatechange:1". Whatever
        // is found in it later can then only come from send(), and a refused send() must not even
        // fire loadstart.
        eval("var r = recordingRequest(); r.open('POST', " + url("/echo") + "); seen = [];");
        const std::string text = printed(std::string("r.send(") + entry.body + ")");
        EXPECT_TRUE(contains(text, entry.message)) << text;
        EXPECT_TRUE(contains(text, "Failed to invoke XMLHttpRequest_send")) << text;
        EXPECT_EQ(events(), "[]") << entry.body; // nothing sent
    }
}

TEST_F(ScriptXMLHttpRequestTest, AbortAndTimeoutFireTheirEvents)
{
    // send() and abort() run in one script and the events are compared without running a frame, so
    // abort() has to fire its events before it returns. It moves the request to state 4 first:
    // readystatechange, abort and loadend all see 4.
    eval("var a = recordingRequest(); a.open('GET', " + url("/stall") + "); a.send(); a.abort();");
    EXPECT_EQ(events(), R"(["readystatechange:1","loadstart:1","readystatechange:4","abort:4","loadend:4"])");

    eval("seen = []; var t = recordingRequest(); t.open('GET', " + url("/stall") + ");");
    // A small value is accepted with a warning and reads back 2000 higher: 30 gives 2030 here, and
    // the 200 set below gives 2200 at the end of the test.
    const std::string warning = printed("t.timeout = 30");
    EXPECT_TRUE(contains(warning, "The timeout value (30 ms) is too small")) << warning;
    EXPECT_EQ(json("t.timeout"), "2030");
    eval("t.timeout = 200; t.send();");
    ASSERT_TRUE(waitFor("seen.some(function (e) { return e.indexOf('loadend') === 0; })", 30.0)) << events();
    // A timeout differs from an abort in its states: the handler for timeout still sees 1, there
    // is no readystatechange, and loadend sees 0. The request is back in UNSENT, from where it can
    // be opened again.
    EXPECT_EQ(events(), R"(["readystatechange:1","loadstart:1","timeout:1","loadend:0"])");

    // A value that is not a number fails the setter and changes nothing, so the property still
    // answers 2200 from the last accepted assignment.
    const std::string notNumber = printed("t.timeout = 'soon'");
    EXPECT_TRUE(contains(notNumber, "Failed to invoke XMLHttpRequest_setTimeout")) << notNumber;
    EXPECT_EQ(json("t.timeout"), "2200");
}

// A request given up by its timeout and sent again hears only from its new transfer, whether the old
// one answers or fails late, before or after the new one is sent. The old one gives up 0.2 s into
// its transfer and answers at 1.5 s: a second and more of room on either side of each moment.
TEST_F(ScriptXMLHttpRequestTest, ALateAnswerOfASupersededSendIsDropped)
{
    struct Case {
        const char* oldPath;
        bool sendAgainAtOnce; // false: the old answer arrives while the request is only opened
    };
    const Case cases[] = {
        {"/late?after=1.5&text=old", true},
        {"/hangup?after=1.5", true},
        {"/late?after=1.5&text=old", false},
        {"/hangup?after=1.5", false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::string(item.oldPath) + (item.sendAgainAtOnce ? " at once" : " later"));
        // The short timeout makes the first transfer give up. "loadend:0" marks that moment: the
        // request has returned to state 0, and the same object can be opened a second time.
        eval("seen = []; var x = recordingRequest(); x.timeout = 200; x.open('GET', " + url(item.oldPath) +
             "); x.send();");
        ASSERT_TRUE(waitFor("seen.indexOf('loadend:0') >= 0", 30.0)) << events();
        // Sent at once, the new transfer (2.5 s) is still going when the old one answers.
        const char* newPath = item.sendAgainAtOnce ? "/late?after=2.5&text=new" : "/late?after=0.5&text=new";
        // The timeout is raised before the second send, as the new transfer may take 2.5 s and
        // would otherwise be given up as well. Emptying the list drops the events of the first
        // transfer, so the comparison below covers the second one only.
        eval("seen = []; x.timeout = 10000; x.open('GET', " + url(newPath) + ");");
        if (!item.sendAgainAtOnce) {
            // Runs frames past the moment the old transfer ends, while the request is opened and
            // unsent. If that old result got through, its events would stand between
            // "readystatechange:1" and "loadstart:1".
            pumpFor(2.5);
        }
        eval("x.send();");
        ASSERT_TRUE(waitFor("seen.indexOf('loadend:4') >= 0", 30.0)) << events();
        // A few more frames after the final event, so that a stray late event would be in the list
        // before it is compared.
        pumpFor(0.2);
        EXPECT_EQ(events(), R"(["readystatechange:1","loadstart:1","readystatechange:4","load:4","loadend:4"])");
        EXPECT_EQ(json("[x.status, x.responseText]"), R"([200,"new"])");
    }
}

// The timeout counts from the send, whatever the progress: a download dripping a byte every 0.2 s
// for five seconds ends at a 2 s timeout, and loads without one (the transfer's own limit counts
// only time without progress); a silent one ends at the timeout too.
TEST_F(ScriptXMLHttpRequestTest, TheTimeoutCountsFromTheSendWhateverTheProgress)
{
    // The timeout is kept as text because it is pasted into the script. An empty one leaves the
    // assignment out altogether, so that row runs with the property untouched. 25 bytes at 0.2 s
    // each make a download of about 5 s.
    const struct {
        const char* path;
        const char* timeout;
        const char* events;
    } cases[] = {
        {"/drip?count=25&delay=0.2", "2000", R"(["readystatechange:1","loadstart:1","timeout:1","loadend:0"])"},
        {"/drip?count=25&delay=0.2", "",
         R"(["readystatechange:1","loadstart:1","readystatechange:4","load:4","loadend:4"])"},
        {"/stall", "2000", R"(["readystatechange:1","loadstart:1","timeout:1","loadend:0"])"},
    };
    for (const auto& row : cases) {
        const std::string timeout = row.timeout;
        // The recording onloadend is wrapped, not replaced. The wrapper stores the elapsed time
        // first and then calls the recorder with the request as "this", which the recorder needs
        // to read readyState. Once loadend is in the list, endedAfter therefore belongs to this
        // row and not to the one before.
        eval("seen = []; var d = recordingRequest();" + (timeout.empty() ? "" : " d.timeout = " + timeout + ";") +
             " d.open('GET', " + url(row.path) + "); var recordEnd = d.onloadend, sentAt = Date.now(), endedAfter;" +
             " d.onloadend = function () { endedAfter = Date.now() - sentAt; recordEnd.call(this); }; d.send();");
        ASSERT_TRUE(waitFor("seen.some(function (e) { return e.indexOf('loadend') === 0; })", 60.0)) << events();
        EXPECT_EQ(events(), row.events) << row.path << " " << row.timeout;
        if (!timeout.empty()) {
            const double endedAfter = std::stod(json("endedAfter"));
            // The lower bound leaves 20 ms of slack under the 2000 ms asked for. The upper one
            // stays well below the 5 s of the dripping download, so a request that ended by
            // completing could not pass as timed out.
            EXPECT_GE(endedAfter, 1980.0) << row.path;
            EXPECT_LT(endedAfter, 3500.0) << row.path;
        }
    }
    // The variable still holds the request of the last row, which timed out on a silent server: no
    // answer means status 0.
    EXPECT_EQ(json("d.status"), "0");
}

// Text holding NUL characters reaches the script whole, as text and as response.
TEST_F(ScriptXMLHttpRequestTest, ResponseTextKeepsNulCharacters)
{
    eval("var n = recordingRequest(); n.open('GET', " + url("/nul") + "); n.send();");
    ASSERT_TRUE(waitFor("seen.indexOf('loadend:4') >= 0")) << events();
    // The body is six characters long: two letters, a NUL, "cd" and a final NUL. A conversion that
    // stopped at the first NUL would give length 2, and one that trimmed the end would give 5.
    EXPECT_EQ(json("[n.responseText.length, n.responseText.charCodeAt(2), n.responseText.slice(3)]"),
              R"([6,0,"cd\u0000"])");
    EXPECT_EQ(json("n.response === n.responseText"), "true");
    EXPECT_EQ(json("n.getResponseHeader('content-length')"), R"("6")");
}

TEST_F(ScriptXMLHttpRequestTest, AHandlerSetAfterSendIsCalledAndOddCallsFailCleanly)
{
    // onload is cleared before the send and set only afterwards, in the same script and so before
    // a frame can deliver the answer. The handler must be looked up when the event fires, not
    // remembered at send().
    eval("var late = recordingRequest(); late.onload = null; late.open('GET', " + url("/hello") + "); late.send();"
         "late.onload = function () { seen.push('late onload'); };");
    ASSERT_TRUE(waitFor("seen.indexOf('late onload') >= 0"));

    const std::string count = printed("late.open('GET')");
    EXPECT_TRUE(contains(count, "wrong number of arguments: 1, was expecting >=2")) << count;
    EXPECT_TRUE(contains(printed("late.getResponseHeader()"), "wrong number of arguments: 0, was expecting > 0"));
    EXPECT_TRUE(contains(printed("late.withCredentials"), "XMLHttpRequest.withCredentials isn't implemented on JSB!"));
    EXPECT_TRUE(contains(printed("late.overrideMimeType('text/plain')"),
                         "XMLHttpRequest.overrideMimeType isn't implemented on JSB!"));
    // Calls on the prototype or a foreign object do nothing.
    EXPECT_EQ(json("XMLHttpRequest.prototype.open.call({}, 'GET', 'x')"), "undefined");
    EXPECT_EQ(json("XMLHttpRequest.prototype.readyState"), "undefined");
}

TEST_F(ScriptXMLHttpRequestTest, ACollectedRequestIsFreed)
{
    // The request is held only by a local variable of a function that has returned, and it was
    // opened but not sent, so no transfer is under way to keep it alive. Collecting it must run
    // its finalizer, which shows in the printed text.
    eval("(function () { var x = recordingRequest(); x.open('GET', " + url("/hello") + "); })()");
    const std::string text = output([this] {
        collectGarbage();
        runFrames(1);
    });
    EXPECT_TRUE(contains(text, "XMLHttpRequest_finalize")) << text;
}

class ScriptWebSocketTest : public ScriptNetworkTest {
protected:
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        ASSERT_NE(server.port(), 0);
        // record() attaches a handler for each of the four events and returns the socket, so it
        // can wrap a constructor call. Text and binary messages get different prefixes, with
        // binary data written as comma-separated byte values. onclose adds the state it sees,
        // hence "close:3" in the expected lists.
        eval("var seen = []; function record(ws) {"
             "  ws.onopen = function (e) { seen.push(e.type + ':' + (e.target === ws) + ':' + ws.protocol); };"
             "  ws.onmessage = function (e) { seen.push(typeof e.data === 'string' ? 'text:' + e.data"
             "      : 'binary:' + Array.prototype.join.call(new Uint8Array(e.data), ',')); };"
             "  ws.onclose = function (e) { seen.push(e.type + ':' + ws.readyState); };"
             "  ws.onerror = function (e) { seen.push(e.type); };"
             "  return ws; }");
    }
    void TearDown() override
    {
        // Every connection ends before the script machine goes.
        eval("if (typeof ws !== 'undefined' && ws.readyState !== WebSocket.CLOSED) ws.close();");
        // The typeof check lets tests pass through that have no global "ws" or have set it to
        // undefined. The result is ignored on purpose of ending the tear-down in any case: after
        // at most 5 s the base tear-down runs.
        waitFor("typeof ws === 'undefined' || ws.readyState === WebSocket.CLOSED", 5.0);
        ScriptNetworkTest::TearDown();
    }
    std::string url(const std::string& path = "/") const { return quoted(server.url("ws", path)); }

    TestServer server{"ws_server.py"};
};

TEST_F(ScriptWebSocketTest, OpensExchangesTextAndBinaryAndCloses)
{
    // The state is recorded in the same script as the constructor, before a frame can open the
    // connection: state 0 and an empty protocol. Of the two protocols offered, the socket reports
    // "superchat" once open.
    eval("var ws = record(new WebSocket(" + url() + ", ['nothing-known', 'superchat']));"
         "seen.push('state:' + ws.readyState + ':' + JSON.stringify(ws.protocol) + ':' + (ws.url === ws.URL));");
    ASSERT_TRUE(waitFor("ws.readyState === WebSocket.OPEN"));
    eval("ws.send('hello'); ws.send(new Uint8Array([1, 2, 3, 4]).subarray(1, 4)); ws.send(new Uint8Array([9]).buffer);"
         "ws.send('send-empty-text');");
    // Six entries are the recorded state, the open event and the four answers. The closing request
    // is sent only after these, so the close event is certain to come last.
    ASSERT_TRUE(waitFor("seen.length >= 6"));
    eval("ws.send('close-me')");
    ASSERT_TRUE(waitFor("ws.readyState === WebSocket.CLOSED"));
    EXPECT_EQ(events(), R"(["state:0:\"\":true","open:true:superchat","text:hello","binary:2,3,4","binary:9",)"
                        R"("text:","close:3"])");
}

// "was closed, no need to close it again!" says that the game called close() on a socket already
// closing or closed: a socket that ended by itself (the server closed it, it never connected, it
// failed) never says it, when collected once done nor at a restart that finds it still held; a
// second close() of the game says it once.
TEST_F(ScriptWebSocketTest, OnlyTheGamesSecondCloseSaysTheSocketWasClosedAlready)
{
    const std::string closedAlready = "was closed, no need to close it again!";
    // Counts each occurrence of the message in the captured text. The search goes on one character
    // past the previous hit, so it ends when find() reports nothing more.
    const auto linesIn = [&](const std::string& said) {
        size_t lines = 0;
        for (size_t at = said.find(closedAlready); at != std::string::npos; at = said.find(closedAlready, at + 1)) {
            ++lines;
        }
        return lines;
    };
    const struct {
        const char* name;
        std::string start;
        // Run once the socket is closed.
        const char* afterClose;
        size_t lines;
    } cases[] = {
        {"closed by the server", "ws = record(new WebSocket(" + url() + ")); ws.onopen = function () { ws.send('close-me'); };",
         "", 0},
        {"never connected", "ws = record(new WebSocket('ws://127.0.0.1:9/'));", "", 0},
        {"failed by a text that is not UTF-8",
         "ws = record(new WebSocket(" + url() + ")); ws.onopen = function () { ws.send('send-raw-text:fffe'); };", "",
         0},
        {"closed by the game", "ws = record(new WebSocket(" + url() + ")); ws.onopen = function () { ws.close(); };",
         "", 0},
        {"closed twice by the game",
         "ws = record(new WebSocket(" + url() + ")); ws.onopen = function () { ws.close(); };", "ws.close();", 1},
    };
    eval("var kept = [];");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string said = output([&] {
            // The inner "ws" hides the global one, so the handlers refer to the socket of their
            // own row even after a later row has replaced the global. Called as a plain function,
            // "this" is the global object, and the last statement publishes the socket for
            // waitFor().
            eval("var ws; (function () { var ws; " + row.start + " this.ws = ws; })();");
            ASSERT_TRUE(waitFor("ws.readyState === WebSocket.CLOSED")) << events();
            eval(row.afterClose);
            // A copy is kept for the restart below; this one is let go of and collected.
            eval("kept.push(ws); ws = undefined;");
            // Several rounds of collecting and running frames give a delayed release time to
            // happen, and its message time to be printed, while the output is still being
            // captured.
            for (int round = 0; round < 4; ++round) {
                collectGarbage();
                pumpFor(0.1);
            }
        });
        EXPECT_EQ(linesIn(said), row.lines) << said;
    }
    // The game restarts with the closed sockets still held.
    const std::string said = output([this] {
        // A restart ends the script machine while "kept" still refers to every socket of the
        // table. Then the modules are registered and the engine is started again, in that order,
        // because TearDown() still evaluates script afterwards.
        eval("__restartVM();");
        runFrames(1);
        jsb_register_all_modules();
        se::ScriptEngine::getInstance()->start();
    });
    EXPECT_EQ(linesIn(said), 0u) << said;
}

// A script hears text with its NUL characters, and a text that is not UTF-8 as an error, then the close.
TEST_F(ScriptWebSocketTest, TextKeepsItsNulCharactersAndTextThatIsNotUtf8FailsTheConnection)
{
    eval("var ws = record(new WebSocket(" + url() + "));");
    ASSERT_TRUE(waitFor("ws.readyState === WebSocket.OPEN"));
    // The digits are the bytes in hexadecimal: 61 00 62 is "a", NUL, "b". In the second text, ff
    // and fe cannot occur in UTF-8, so the connection fails there and the answer to the "hello"
    // sent last is not heard.
    eval("ws.send('send-raw-text:610062'); ws.send('send-raw-text:6162fffe6364'); ws.send('hello');");
    ASSERT_TRUE(waitFor("ws.readyState === WebSocket.CLOSED")) << events();
    EXPECT_EQ(events(), R"(["open:true:","text:a\u0000b","error","close:3"])");
}

// The handler is read after the event was built; a collection forced right then must leave the event
// and its data intact, message after message.
TEST_F(ScriptWebSocketTest, MessageEventsSurviveACollectionBeforeTheirHandlerRuns)
{
    // The handler is defined as a getter, so each lookup of onmessage forces a collection between
    // building the event and calling the function. Each message has its own size, 100000 plus its
    // index, with binary for odd indexes: message 3 must be recorded as
    // "message:true:binary:100003". A lost or mixed-up payload shows as a wrong entry.
    eval("var got = []; var ws = new WebSocket(" + url() + ");"
         "ws.onopen = function () { for (var i = 0; i < 12; ++i) {"
         "  ws.send(i % 2 ? 'send-binary:' + (100000 + i) : 'send-text:' + (100000 + i)); } };"
         "function onMessage(e) { var d = e.data;"
         "  got.push(e.type + ':' + (e.target === ws) + ':' + (typeof d === 'string' ? 'text:' + d.length"
         "      : d instanceof ArrayBuffer ? 'binary:' + d.byteLength : 'none')); }"
         "Object.defineProperty(ws, 'onmessage', { get: function () { forceGC(); return onMessage; } });");
    ASSERT_TRUE(waitFor("got.length === 12", 20.0)) << json("got");
    std::string expected = "[";
    for (int i = 0; i < 12; ++i) {
        expected += std::string(i ? "," : "") + "\"message:true:" + (i % 2 ? "binary:" : "text:") +
                    std::to_string(100000 + i) + "\"";
    }
    EXPECT_EQ(json("got"), expected + "]");
}

TEST_F(ScriptWebSocketTest, ConstantsArgumentsAndSendsThatDoNothing)
{
    EXPECT_EQ(json("[WebSocket.CONNECTING, WebSocket.OPEN, WebSocket.CLOSING, WebSocket.CLOSED]"), "[0,1,2,3]");
    eval("var ws = record(new WebSocket(" + url() + ", {}));");
    // The constants are found on the constructor only, not on a socket, so scripts have to compare
    // with WebSocket.CLOSED.
    EXPECT_EQ(json("ws.CLOSED"), "undefined");
    ASSERT_TRUE(waitFor("ws.readyState === WebSocket.OPEN"));
    EXPECT_EQ(json("ws.protocol"), "\"\""); // a plain object offers no sub-protocol
    // A number or null is dropped silently: nothing is printed here, and no answer shows up in the
    // list compared below.
    const std::string nothing = printed("ws.send(5); ws.send(null);");
    EXPECT_EQ(nothing, "");
    // A plain object does go out, as an empty binary message, and comes back as "binary:" with no
    // bytes. The second message asks for three bytes, 0 to 2, and its arrival shows that nothing
    // else came before it.
    eval("ws.send({}); ws.send('send-binary:3');");
    ASSERT_TRUE(waitFor("seen.length >= 3"));
    EXPECT_EQ(events(), R"(["open:true:","binary:","binary:0,1,2"])");
    EXPECT_TRUE(contains(printed("ws.send()"), "wrong number of arguments: 0, was expecting 1"));
    EXPECT_TRUE(contains(printed("ws.close(1)"), "wrong number of arguments: 1, was expecting 0"));

    const std::string noUrl = printed("var bad = new WebSocket();");
    EXPECT_TRUE(contains(noUrl, "wrong number of arguments: 0, was expecting 1<= and <=3")) << noUrl;
    EXPECT_TRUE(contains(printed("var bad2 = new WebSocket('');"), "WebSocket init failed!"));
}

TEST_F(ScriptWebSocketTest, AFailedConnectionReportsErrorThenClose)
{
    // No open event is expected: a connection that cannot be made goes directly to error and then
    // to close, with the state already at 3.
    eval("var ws = record(new WebSocket('ws://127.0.0.1:1/'));");
    ASSERT_TRUE(waitFor("ws.readyState === WebSocket.CLOSED"));
    EXPECT_EQ(events(), R"(["error","close:3"])");
}

TEST_F(ScriptWebSocketTest, AnObjectWithoutCloseHandlerIsStillFreed)
{
    // The socket is not passed through record(), so it has no onclose. The close is still
    // processed, with a printed note about the absent handler, and the object is then dropped and
    // collected as usual.
    eval("var ws = new WebSocket(" + url() + "); ws.onopen = function () { ws.close(); };");
    std::string text = output([this] { ASSERT_TRUE(waitFor("ws.readyState === WebSocket.CLOSED")); });
    EXPECT_TRUE(contains(text, "Can't get onclose function!")) << text;
    eval("ws = undefined;");
    collectGarbage();
    runFrames(1);
}

// The parameter is the protocol version given to the test server, so each TEST_P of this class
// runs once per version with the same expectations.
class ScriptSocketIOTest : public ScriptNetworkTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        ASSERT_NE(server.port(), 0);
        // Each entry holds the event name, its data and whether "this" was the socket itself. Data
        // is joined as text, so null appears as "null".
        eval("var seen = []; function record(socket, names) {"
             "  names.forEach(function (name) {"
             "    socket.on(name, function (data) { seen.push(name + ':' + data + ':' + (this === socket)); });"
             "  }); return socket; }");
    }
    void TearDown() override
    {
        eval("if (typeof socket !== 'undefined') socket.disconnect();");
        // Waits for the disconnect event before the engine goes away. This relies on the test
        // having passed 'disconnect' to record(): without it the wait lasts its full 3 s.
        waitFor("seen.some(function (e) { return e.indexOf('disconnect:') === 0; })", 3.0);
        ScriptNetworkTest::TearDown();
    }
    std::string url(const std::string& path = "") const { return quoted(server.url("http", path)); }

    TestServer server{"socketio_server.py", {"--version", GetParam()}};
};

TEST_P(ScriptSocketIOTest, ConnectsEmitsAndReceivesEvents)
{
    // Sending before the connection is up is reported through the error event during the call
    // itself, so the list is compared without running a frame. The extra options object is
    // accepted.
    eval("var socket = record(SocketIO.connect(" + url() + ", {ignored: true}), ['connect', 'echo', 'error',"
         " 'disconnect', 'acked']);"
         "socket.send('too early');");
    EXPECT_EQ(events(), R"(["error:Client not yet connected:true"])");
    ASSERT_TRUE(waitFor("seen.some(function (e) { return e.indexOf('connect:') === 0; })"));
    // With the error and connect entries first, the four answers make six, and slice(2) leaves
    // just these. Data arrives as JSON text: 'hi' comes back in double quotes, an absent argument
    // as an empty string, and the number 42 as the string "42".
    eval("socket.emit('echo', 'hi'); socket.emit('echo'); socket.emit('echo', 42); socket.emit('ack-me');");
    ASSERT_TRUE(waitFor("seen.length >= 6"));
    EXPECT_EQ(json("seen.slice(2)"), R"(["echo:\"hi\":true","echo:\"\":true","echo:\"42\":true",)"
                                    R"("acked:\"ok\":true"])");
}

TEST_P(ScriptSocketIOTest, NamespacesTagsAndHandlerReplacement)
{
    eval("var socket = record(SocketIO.connect(" + url() + "), ['connect', 'disconnect']);");
    ASSERT_TRUE(waitFor("seen.length >= 1"));
    // The second on('echo') replaces the first handler instead of joining it, so 'first' must not
    // appear in the list. All handlers are set in the script that connects, before a frame can
    // deliver the connect event.
    eval("var room = SocketIO.connect(" + url("/room") + ");"
         "room.on('echo', function (d) { seen.push('first ' + d); });"
         "room.on('echo', function (d) { seen.push('room ' + d); });"
         "room.on('connect', function () { seen.push('room connected'); });");
    ASSERT_TRUE(waitFor("seen.indexOf('room connected') >= 0"));
    eval("room.emit('echo', 'x');");
    ASSERT_TRUE(waitFor("seen.indexOf('room \"x\"') >= 0"));
    EXPECT_EQ(json("seen.indexOf('first \"x\"')"), "-1");
    EXPECT_EQ(json("room.tag"), "\"\"");
    // Assigning something other than a string is ignored, so the tag stays 'lobby'.
    eval("room.tag = 'lobby'; room.tag = 7;");
    EXPECT_EQ(json("room.tag"), "\"lobby\"");
    EXPECT_EQ(json("SocketIO.close()"), "undefined");
    EXPECT_TRUE(contains(printed("SocketIO.close(1)"), "Wrong number of arguments: 1, expected: 0"));
    EXPECT_TRUE(contains(printed("room.send()"), "Wrong number of arguments: 0, expected: 1"));
    EXPECT_TRUE(contains(printed("SocketIO.connect()"), "JSB SocketIO.connect: Wrong number of arguments"));
    // TearDown() disconnects only the global "socket", so the room's client has to be ended here.
    eval("room.disconnect();");
}

TEST_P(ScriptSocketIOTest, AClosedConnectionSendsDisconnectWithNull)
{
    eval("var socket = record(SocketIO.connect(" + url() + "), ['connect', 'disconnect']);");
    ASSERT_TRUE(waitFor("seen.length >= 1"));
    const std::string text = output([this] {
        eval("socket.emit('drop');");
        // The result is not checked here: if no second event came, the comparison of seen[1] below
        // would fail.
        waitFor("seen.length >= 2");
    });
    EXPECT_EQ(json("seen[1]"), "\"disconnect:null:true\"");
    EXPECT_TRUE(contains(text, "disconnect ... ")) << text;
}

INSTANTIATE_TEST_SUITE_P(Versions, ScriptSocketIOTest, ::testing::Values("0.9", "1.x"));

// A socket that never connects (its server is down, or refuses the transport after the handshake)
// hears 'error' with why, then 'disconnect' with null, once each, and never 'connect'.
TEST_F(ScriptNetworkTest, ASocketThatNeverConnectsHearsErrorThenDisconnect)
{
    TestServer refusingTransport("socketio_server.py",
                                 {"--reply", R"({"sid":"unknown","upgrades":[],"pingInterval":25000,"pingTimeout":60000})"});
    ASSERT_NE(refusingTransport.port(), 0);
    const struct {
        const char* what;
        std::string url;
        // The start of the error's text.
        const char* error;
    } cases[] = {
        {"the server is down", "http://127.0.0.1:" + std::to_string(closedPort()) + "/", ""},
        {"the server refuses the transport", refusingTransport.url("http", "/"), "The transport connection failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Events are kept as pairs of name and data instead of joined text, so that a real null
        // can be told from the string "null" and the type of the error's data can be checked.
        eval("var seen = []; var socket = SocketIO.connect('" + c.url + "');"
             "['connect', 'error', 'disconnect'].forEach(function (name) {"
             "  socket.on(name, function (data) { seen.push([name, data]); });"
             "});");
        ASSERT_TRUE(waitFor("seen.length >= 2"));
        // Anything more would come now.
        runFrames(10);
        EXPECT_EQ(json("seen.map(function (e) { return e[0]; })"), R"(["error","disconnect"])");
        EXPECT_EQ(json("typeof seen[0][1] === 'string' && seen[0][1].indexOf('" + std::string(c.error) + "') === 0 && "
                       "seen[0][1].length > 0"),
                  "true")
            << json("seen");
        EXPECT_EQ(json("seen[1][1]"), "null");
        eval("socket = undefined;");
    }
}

} // namespace
