#include "network/SocketIOHandshake.h"
#include "network/SocketIOPacket.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qf::network::SocketIOFrame;
using qf::network::SocketIOHandshakeReply;
using qf::network::SocketIOPacket;
using qf::network::SocketIOVersion;

constexpr size_t kLimit = 1024 * 1024;

struct EncodeCase {
    SocketIOVersion version;
    std::string kind;
    std::string endpoint;
    std::string event;
    std::vector<std::string> args;
    std::string frame;
};

TEST(SocketIOPacket, EncodesEveryFrameTheClientSends)
{
    const auto V09 = SocketIOVersion::V09x;
    const auto V10 = SocketIOVersion::V10x;
    const EncodeCase cases[] = {
        {V09, "heartbeat", "", "", {}, "2:::"},
        {V10, "heartbeat", "", "", {}, "2"},
        {V09, "connect", "/chat", "", {}, "1::/chat:"},
        {V10, "connect", "/chat", "", {}, "40/chat,"},
        {V09, "message", "/", "", {"raw \"text\""}, "3:::raw \"text\""},
        {V09, "message", "/chat", "", {"hi"}, "3::/chat:hi"},
        {V09, "event", "", "news", {"a\"b"}, "5:::{\"name\":\"news\",\"args\":[\"a\\\"b\"]}"},
        {V09, "event", "/chat", "news", {"{\"x\":1}"}, "5::/chat:{\"name\":\"news\",\"args\":[\"{\\\"x\\\":1}\"]}"},
        {V10, "event", "", "news", {"a\"b"}, "42[\"news\",\"a\\\"b\"]"},
        {V10, "event", "/chat", "message", {"hi"}, "42/chat,[\"message\",\"hi\"]"},
        // Endpoints are left out of heartbeats and disconnects; unknown kinds count as 0.
        {V09, "heartbeat", "/chat", "", {}, "2:::"},
        {V09, "disconnect", "/chat", "", {}, "0:::"},
        {V09, "nonsense", "", "", {}, "0:::"},
        {V10, "disconnect", "", "", {}, "41"},
        {V10, "upgrade", "", "", {}, "5"},
    };
    for (const EncodeCase& c : cases) {
        std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType(c.kind, c.version));
        ASSERT_TRUE(packet);
        packet->setEndpoint(c.endpoint);
        packet->setEvent(c.event);
        for (const std::string& argument : c.args) {
            packet->appendArgument(argument);
        }
        EXPECT_EQ(packet->encodeFrame(), c.frame) << c.kind;
    }
}

struct DecodeCase {
    SocketIOVersion version;
    std::string text;
    int control;
    char messageKind;
    std::string endpoint;
    std::string data;
    std::string eventName;
    std::string eventData;
    std::string payload;
};

TEST(SocketIOFrame, CutsReceivedFramesIntoTheirPieces)
{
    const auto V09 = SocketIOVersion::V09x;
    const auto V10 = SocketIOVersion::V10x;
    const DecodeCase cases[] = {
        {V09, "1::/chat", 1, 0, "/chat", "/chat", "", "", ""},
        {V09, "2::", 2, 0, "/", "", "", "", ""},
        {V09, "1::", 1, 0, "/", "", "", "", ""},
        {V09, "3:::hello: world", 3, 0, "/", "hello: world", "", "", ""},
        {V09, "3::/chat:hello", 3, 0, "/chat", "hello", "", "", ""},
        {V09, "5:::{\"name\":\"news\",\"args\":[\"a\",\"b\"]}", 5, 0, "/", "{\"name\":\"news\",\"args\":[\"a\",\"b\"]}",
         "news", "\"a\",\"b\"", ""},
        // The message id and its "+" are skipped.
        {V09, "5:7+:/chat:{\"name\":\"acked\",\"args\":[\"ok\"]}", 5, 0, "/chat",
         "{\"name\":\"acked\",\"args\":[\"ok\"]}", "acked", "\"ok\"", ""},
        {V09, "5:::{\"name\":\"x\",\"args\":[]}", 5, 0, "/", "{\"name\":\"x\",\"args\":[]}", "x", "", ""},
        {V09, "5:::no-colon", 5, 0, "/", "no-colon", "", "no-colon", ""},
        {V09, "x::", 0, 0, "/", "", "", "", ""},
        {V10, "40/chat", 4, '0', "/chat", "", "", "", ""},
        {V10, "40/chat,", 4, '0', "/chat", "", "", "", ""},
        {V10, "40", 4, '0', "/", "", "", "", ""},
        {V10, "42/chat,[\"news\",1]", 4, '2', "/chat", "[\"news\",1]", "news", "1", ""},
        {V10, "42[\"news\",1]", 4, '2', "/", "[\"news\",1]", "news", "1", ""},
        {V10, "42[\"news\"]", 4, '2', "/", "[\"news\"]", "news", "", ""},
        {V10, "42[\"echo\",\"a\",\"b\"]", 4, '2', "/", "[\"echo\",\"a\",\"b\"]", "echo", "\"a\",\"b\"", ""},
        // An acknowledgement id before the arguments belongs to neither the namespace nor the name.
        {V10, "427[\"acked\",\"ok\"]", 4, '2', "/", "[\"acked\",\"ok\"]", "acked", "\"ok\"", ""},
        {V10, "42/chat,7[\"acked\",\"ok\"]", 4, '2', "/chat", "[\"acked\",\"ok\"]", "acked", "\"ok\"", ""},
        {V10, "41/chat", 4, '1', "/chat", "", "", "", ""},
        {V10, "44\"bad\"", 4, '4', "/", "\"bad\"", "", "", ""},
        {V10, "2probe", 2, 0, "", "", "", "", "probe"},
        {V10, "3", 3, 0, "", "", "", "", ""},
        {V10, "6", 6, 0, "", "", "", "", ""},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.text);
        SocketIOFrame frame;
        ASSERT_TRUE(SocketIOFrame::decode(c.text, c.version, kLimit, &frame));
        EXPECT_EQ(frame.control, c.control);
        EXPECT_EQ(frame.messageKind, c.messageKind);
        EXPECT_EQ(frame.endpoint, c.endpoint);
        EXPECT_EQ(frame.data, c.data);
        EXPECT_EQ(frame.eventName, c.eventName);
        EXPECT_EQ(frame.eventData, c.eventData);
        EXPECT_EQ(frame.payload, c.payload);
    }
}

TEST(SocketIOFrame, DropsEmptyOversizedAndTruncatedFramesWithALogLine)
{
    const std::pair<SocketIOVersion, std::string> cases[] = {
        {SocketIOVersion::V09x, ""},
        {SocketIOVersion::V10x, ""},
        {SocketIOVersion::V10x, std::string("\0" "42", 3)},
        {SocketIOVersion::V10x, "4"},
        {SocketIOVersion::V10x, "42"},
        {SocketIOVersion::V10x, "42[news]"},
        {SocketIOVersion::V10x, "42[\"unterminated"},
        {SocketIOVersion::V09x, "5:::{\"name\":\"x\""},
        {SocketIOVersion::V09x, "5:::{\"name\":,}"},
        {SocketIOVersion::V09x, "5:::{\"name\":\"x\",\"arg"},
        {SocketIOVersion::V10x, "42[\"" + std::string(kLimit, 'x') + "\"]"},
    };
    for (const auto& [version, text] : cases) {
        testing::internal::CaptureStdout();
        SocketIOFrame frame;
        EXPECT_FALSE(SocketIOFrame::decode(text, version, kLimit, &frame)) << text.substr(0, 40);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("SocketIO: a received frame"), std::string::npos);
    }
}

TEST(SocketIOHandshake, ReadsRepliesByPosition)
{
    struct Case {
        std::string body;
        SocketIOVersion version;
        std::string sid;
        int heartbeat;
        int timeout;
    };
    const Case cases[] = {
        {"4d2c:15:25:websocket", SocketIOVersion::V09x, "4d2c", 15, 25},
        {"4d2c:x:25:websocket", SocketIOVersion::V09x, "4d2c", 0, 25},
        {"nocolon", SocketIOVersion::V09x, "", 0, 0},
        {"97:0{\"sid\":\"abc\",\"upgrades\":[\"websocket\"],\"pingInterval\":25000,\"pingTimeout\":60000}",
         SocketIOVersion::V10x, "abc", 25, 60},
        {"{\"sid\":\"abc\",\"upgrades\":[],\"pingInterval\":999,\"pingTimeout\":5000}", SocketIOVersion::V10x, "abc", 0,
         5},
        // The open packet first, then more packets (a 2.x server connects the default namespace).
        {"80:0{\"sid\":\"abc\",\"upgrades\":[\"websocket\"],\"pingInterval\":25000,\"pingTimeout\":60000}2:40",
         SocketIOVersion::V10x, "abc", 25, 60},
        {"80:0{\"sid\":\"abc\",\"upgrades\":[\"websocket\"],\"pingInterval\":25000,\"pingTimeout\":60000}2:407:42[\"a\"]",
         SocketIOVersion::V10x, "abc", 25, 60},
        // A length that does not frame an open packet is no payload: the 0.9 reading applies.
        {"97:0{\"sid\":\"abc\"}2:40", SocketIOVersion::V09x, "97", 0, 0},
        {"5:60:60:websocket", SocketIOVersion::V09x, "5", 60, 60},
        {"12345:60:60:websocket", SocketIOVersion::V09x, "12345", 60, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        SocketIOHandshakeReply reply;
        ASSERT_TRUE(SocketIOHandshakeReply::parse(c.body, kLimit, &reply));
        EXPECT_EQ(reply.version, c.version);
        EXPECT_EQ(reply.sid, c.sid);
        EXPECT_EQ(reply.heartbeat, c.heartbeat);
        EXPECT_EQ(reply.timeout, c.timeout);
    }
}

// A payload's packets after the open packet are kept in order for the transport; their lengths
// count UTF-16 units, as the server counts its string's characters.
TEST(SocketIOHandshake, KeepsThePacketsThatFollowTheOpenPacket)
{
    const std::string open = "80:0{\"sid\":\"abc\",\"upgrades\":[\"websocket\"],\"pingInterval\":25000,"
                             "\"pingTimeout\":60000}";
    const std::string greeting = "42[\"g\",\"h\xC3\xA9 \xF0\x9F\x98\x80\"]"; // 15 units, 18 bytes
    struct Case {
        std::string rest;
        std::vector<std::string> packets;
        bool dropsText;
    };
    const Case cases[] = {
        {"", {}, false},
        {"2:40", {"40"}, false},
        {"2:407:42[\"a\"]", {"40", "42[\"a\"]"}, false},
        {"2:4015:" + greeting, {"40", greeting}, false},
        {"2:4015:" + greeting + "2:40", {"40", greeting, "40"}, false},
        // What cannot be read as a packet ends the payload.
        {"2:40xyz", {"40"}, true},
        {"2:4016:" + greeting, {"40"}, true},
        {"2:4012:" + greeting, {"40"}, true}, // the count ends inside the emoji (two units)
        {"2:400:", {"40"}, true},
        {"2:40999:42", {"40"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        testing::internal::CaptureStdout();
        SocketIOHandshakeReply reply;
        ASSERT_TRUE(SocketIOHandshakeReply::parse(open + c.rest, kLimit, &reply));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(reply.version, SocketIOVersion::V10x);
        EXPECT_EQ(reply.sid, "abc");
        EXPECT_EQ(reply.packets, c.packets);
        EXPECT_EQ(log.find("is not a packet; it was dropped") != std::string::npos, c.dropsText) << log;
    }
    // Replies that are no payload have no packets.
    for (const std::string& body : {std::string("4d2c:15:25:websocket"),
                                    std::string("{\"sid\":\"abc\",\"upgrades\":[],\"pingInterval\":9,\"pingTimeout\":9}")}) {
        SocketIOHandshakeReply reply;
        ASSERT_TRUE(SocketIOHandshakeReply::parse(body, kLimit, &reply));
        EXPECT_TRUE(reply.packets.empty()) << body;
    }
}

// What socket.io 3.1.2 and 4.8.4 answer this client, and nothing an earlier server answers.
TEST(SocketIOHandshake, KnowsTheRepliesOfALaterProtocolVersion)
{
    struct Case {
        std::string body;
        bool isLater;
    };
    const Case cases[] = {
        {"0{\"sid\":\"uWyTjIxOvKN3wWVUAAAA\",\"upgrades\":[\"websocket\"],\"pingInterval\":25000,"
         "\"pingTimeout\":5000}",
         true},
        {"{\"code\":5,\"message\":\"Unsupported protocol version\"}", true},
        {"{ \"message\": \"Unsupported protocol version\", \"code\": 5 }", true},
        {"118:0{\"sid\":\"7I-LcC38do6gXqCHAAAA\",\"upgrades\":[\"websocket\"],\"pingInterval\":25000,"
         "\"pingTimeout\":20000,\"maxPayload\":1000000}",
         false},
        {"{\"sid\":\"abc\",\"upgrades\":[],\"pingInterval\":999,\"pingTimeout\":5000}", false},
        {"4d2c:15:25:websocket", false},
        {"{\"code\":1,\"message\":\"Session ID unknown\"}", false},
        {"{\"code\":\"5\"}", false},
        {"{\"code\":5", false},
        {"0{", true},
        {"", false},
        {std::string(1000000, '['), false},
        {std::string(1000000, '{'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SocketIOHandshakeReply::isFromALaterProtocol(c.body), c.isLater) << c.body.substr(0, 60);
    }
}

TEST(SocketIOHandshake, RefusesRepliesItCannotRead)
{
    for (const std::string& body : {std::string(), std::string("}"), std::string("{}"), std::string("{\"sid\"}"),
                                   std::string("{\"sid\":\"a\",}"), std::string(kLimit + 1, '1')}) {
        testing::internal::CaptureStdout();
        SocketIOHandshakeReply reply;
        EXPECT_FALSE(SocketIOHandshakeReply::parse(body, kLimit, &reply)) << body.substr(0, 20);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("handshake reply was refused"), std::string::npos);
    }
}

} // namespace
