#!/usr/bin/python3
"""A small Socket.IO server for the network tests, speaking protocol 0.9, 1.x or 2.x exactly as the
engine's client expects: the HTTP handshake at /socket.io/1/, the WebSocket transport at
/socket.io/1/websocket/, heartbeats, namespaces and events. Listens on 127.0.0.1 only, prints
"PORT <n>" once ready and serves until killed.

The versions 3.x and 4.x answer the handshake as socket.io 3.1.2 and 4.8.4 (without allowEIO3) answer
this client's request (EIO=2): 3.x with the open packet of Engine.IO 4, which carries no length, 4.x
with Engine.IO's error 5, "Unsupported protocol version".

A 1.x server connects the default namespace ("40") once the client upgrades to the WebSocket; a
2.x server, as socket.io 2.x does, puts that connect packet in the handshake's payload right after
the open packet ("<n>:0{...}2:40") and never sends it again. With --greet the 2.x server also
emits "greet" in that payload, as an application emitting in its connection handler makes it do.

Events the client may emit (any namespace), answered on the same namespace:
  "echo" (argument A)  the server emits "echo" with A
  "emit-back" (JSON)   the server emits "payload" with the arguments of the JSON array
  "big" (argument N)   the server emits "big" with a string of N letters
  "ack-me"             the server sends an acknowledgement packet (which the client ignores), then
                       emits "acked" carrying an acknowledgement id
  "stats"              the server emits "stats" with "heartbeats=N" (heartbeats received so far)
  "kick"               the server disconnects the namespace
  "kick-all"           the server disconnects every namespace of the connection, in the order they
                       connected ("/" first), and keeps the transport open
  "disconnect-me"      the server disconnects every namespace of the connection, in the order they
                       connected, and closes the transport, as socket.io's socket.disconnect(true) does
  "namespaces"         the server emits "namespaces" with the connection's namespaces, in the order
                       they connected, separated by " "
  "sessions"           the server emits "sessions" with "handshakes=H,open=O": the handshakes it
                       answered and the transports open now
  "close"              the server closes the transport without a disconnect packet
  "drop"               the server drops the transport without a word
  "ticks" (argument "N:MS")  (1.x) the server emits "tick" with "1" to "N", one every MS
                       milliseconds, then closes the transport
  "ping-me"            (1.x) the server sends an engine.io ping "2hello"; on the pong "3hello" it
                       emits "pinged"
A plain message M is echoed as a message (0.9) or as the event "message" (1.x).

It prints a line for what happens, in order, as tests/network/servers/socketio_real_server.js does,
so a test can wait for a moment of the handshake and see what the server kept: "handshake",
"upgrade", "open <sid>", "close <sid> <reason>", "joining <nsp>", "join <nsp> <sid>" and
"leave <nsp> <sid> <reason>". --handshake-delay, --upgrade-delay and --namespace-delay (milliseconds)
hold the handshake request, the WebSocket request and the confirmation of each namespace the client
joins. --confirm-twice sends every namespace's confirmation twice (a 2.x server confirms "/" in the
handshake's payload and once more over the transport).
"""
import argparse
import asyncio
import http
import json
import ssl
import uuid

import websockets

from lifetime import exit_with_parent

state = {"heartbeats": 0, "sids": set(), "handshakes": 0, "open": 0}


# A packet of an engine.io payload: its length counts UTF-16 units, as the server's script string does.
def framed(packet):
    return "%d:%s" % (len(packet.encode("utf-16-le")) // 2, packet)


GREETING = "h\u00e9llo \U0001F600"


def handshake_body(args):
    sid = uuid.uuid4().hex[:16]
    state["sids"].add(sid)
    state["handshakes"] += 1
    if args.version == "0.9":
        return "%s:%d:%d:websocket,xhr-polling" % (sid, args.ping_interval // 1000, args.ping_timeout // 1000)
    reply = '{"sid":"%s","upgrades":["websocket"],"pingInterval":%d,"pingTimeout":%d}' % (
        sid, args.ping_interval, args.ping_timeout)
    body = framed("0" + reply)
    if args.version == "2.x":
        body += framed("40")
        if args.greet:
            body += framed("42" + json.dumps(["greet", GREETING], separators=(",", ":"), ensure_ascii=False))
    return body


LATER_VERSION_REPLIES = {
    "3.x": (http.HTTPStatus.OK, "text/plain; charset=UTF-8",
            '0{"sid":"uWyTjIxOvKN3wWVUAAAA","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":5000}'),
    "4.x": (http.HTTPStatus.BAD_REQUEST, "application/json", '{"code":5,"message":"Unsupported protocol version"}'),
}


def say(*words):
    print(*words, flush=True)


def sid_of(path):
    return path.split("sid=")[-1] if "sid=" in path else path.rsplit("/", 1)[-1]


def make_process_request(args):
    async def process_request(path, headers):
        if path.startswith("/socket.io/1/?") and args.version in LATER_VERSION_REPLIES:
            status, content_type, body = LATER_VERSION_REPLIES[args.version]
            return status, [("Content-Type", content_type)], body.encode()
        if path.startswith("/socket.io/1/?"):
            say("handshake")
            await asyncio.sleep(args.handshake_delay / 1000.0)
            body = args.reply if args.reply is not None else handshake_body(args)
            return http.HTTPStatus.OK, [("Content-Type", "text/plain")], body.encode()
        if path.startswith("/socket.io/1/websocket/"):
            say("upgrade")
            await asyncio.sleep(args.upgrade_delay / 1000.0)
            if sid_of(path) in state["sids"]:
                return None
        return http.HTTPStatus.NOT_FOUND, [], b"unknown"
    return process_request


def sessions_text():
    return "handshakes=%d,open=%d" % (state["handshakes"], state["open"])


class Session:
    """What both protocols' sessions share: the namespaces joined, each said as it joins and leaves."""

    def __init__(self, websocket, sid, args):
        self.websocket = websocket
        self.sid = sid
        self.namespace_delay = args.namespace_delay
        self.confirmations = 2 if args.confirm_twice else 1
        self.namespaces = []

    def joined(self, namespace):
        self.namespaces.append(namespace)
        say("join", namespace, self.sid)

    def left(self, namespace, reason):
        if namespace in self.namespaces:
            self.namespaces.remove(namespace)
            say("leave", namespace, self.sid, reason)

    def closed(self, reason):
        for namespace in list(self.namespaces):
            self.left(namespace, reason)

    # Joins a namespace the client asked for, after the delay, and confirms it with the frame.
    async def join(self, namespace, confirmation):
        say("joining", namespace)
        await asyncio.sleep(self.namespace_delay / 1000.0)
        self.joined(namespace)
        for _ in range(self.confirmations):
            await self.websocket.send(confirmation)


class Session09(Session):
    def __init__(self, websocket, sid, args):
        super().__init__(websocket, sid, args)
        # "/" is the endpoint "".
        self.joined("/")

    async def leave_all(self):
        for namespace in list(self.namespaces):
            await self.websocket.send("0::" + ("" if namespace == "/" else namespace))
            self.left(namespace, "server namespace disconnect")

    async def emit(self, endpoint, name, *args):
        payload = json.dumps({"name": name, "args": list(args)}, separators=(",", ":"), ensure_ascii=False)
        await self.websocket.send("5::%s:%s" % (endpoint, payload))

    async def run(self):
        for _ in range(self.confirmations):
            await self.websocket.send("1::")
        async for frame in self.websocket:
            kind, _, endpoint, data = (frame.split(":", 3) + ["", "", ""])[:4]
            if kind == "2":
                state["heartbeats"] += 1
            elif kind == "1":
                await self.join(endpoint, "1::" + endpoint)
            elif kind == "0":
                if not endpoint:
                    self.left("/", "client namespace disconnect")
                    await self.websocket.close()
                    return
                self.left(endpoint, "client namespace disconnect")
            elif kind == "3":
                await self.websocket.send("3::%s:%s" % (endpoint, data))
            elif kind == "5":
                event = json.loads(data)
                if not await self.event(endpoint, event["name"], event["args"]):
                    return

    async def event(self, endpoint, name, args):
        if name == "echo":
            await self.emit(endpoint, "echo", args[0])
        elif name == "emit-back":
            await self.emit(endpoint, "payload", *json.loads(args[0]))
        elif name == "big":
            await self.emit(endpoint, "big", "x" * int(args[0]))
        elif name == "ack-me":
            await self.websocket.send('6:::1+["x"]')
            await self.websocket.send('5:7+:%s:{"name":"acked","args":["ok"]}' % endpoint)
        elif name == "stats":
            await self.emit(endpoint, "stats", "heartbeats=%d" % state["heartbeats"])
        elif name == "kick":
            await self.websocket.send("0::" + endpoint)
            self.left(endpoint or "/", "server namespace disconnect")
        elif name == "kick-all":
            await self.leave_all()
        elif name == "namespaces":
            await self.emit(endpoint, "namespaces", " ".join(self.namespaces))
        elif name == "sessions":
            await self.emit(endpoint, "sessions", sessions_text())
        elif name in ("disconnect-me", "close"):
            if name == "disconnect-me":
                await self.leave_all()
            await self.websocket.close()
            return False
        elif name == "drop":
            self.websocket.transport.abort()
            return False
        return True


class Session1x(Session):
    def __init__(self, websocket, sid, args, connect_on_upgrade):
        super().__init__(websocket, sid, args)
        self.connect_on_upgrade = connect_on_upgrade
        # A 2.x server connected "/" in the handshake.
        if not connect_on_upgrade:
            self.joined("/")

    async def leave_all(self):
        for namespace in list(self.namespaces):
            await self.websocket.send("41" + ("" if namespace == "/" else namespace + ","))
            self.left(namespace, "server namespace disconnect")

    async def emit(self, namespace, name, *args):
        prefix = namespace + "," if namespace else ""
        await self.websocket.send("42" + prefix + json.dumps([name, *args], separators=(",", ":"), ensure_ascii=False))

    async def run(self):
        async for frame in self.websocket:
            if frame == "5":
                if self.connect_on_upgrade:
                    await self.join("/", "40")
                elif self.confirmations > 1:
                    await self.websocket.send("40")
            elif frame == "2":
                state["heartbeats"] += 1
                await self.websocket.send("3")
            elif frame == "3hello":
                await self.emit("", "pinged", "yes")
            elif frame.startswith("40"):
                await self.join(frame[2:].rstrip(",") or "/", "40" + frame[2:].rstrip(","))
            elif frame == "41":
                self.left("/", "client namespace disconnect")
                await self.websocket.close()
                return
            elif frame.startswith("41"):
                self.left(frame[2:].rstrip(","), "client namespace disconnect")
            elif frame.startswith("42"):
                rest = frame[2:]
                namespace = ""
                if rest.startswith("/"):
                    namespace, rest = rest.split(",", 1)
                event = json.loads(rest)
                if not await self.event(namespace, event[0], event[1:]):
                    return

    async def event(self, namespace, name, args):
        prefix = namespace + "," if namespace else ""
        if name == "echo":
            await self.emit(namespace, "echo", *args)
        elif name == "emit-back":
            await self.emit(namespace, "payload", *json.loads(args[0]))
        elif name == "big":
            await self.emit(namespace, "big", "x" * int(args[0]))
        elif name == "message":
            await self.emit(namespace, "message", *args)
        elif name == "ack-me":
            await self.websocket.send('43%s0["x"]' % prefix)
            await self.websocket.send('42%s7["acked","ok"]' % prefix)
        elif name == "stats":
            await self.emit(namespace, "stats", "heartbeats=%d" % state["heartbeats"])
        elif name == "kick":
            await self.websocket.send("41" + namespace)
            self.left(namespace or "/", "server namespace disconnect")
        elif name == "kick-all":
            await self.leave_all()
        elif name == "namespaces":
            await self.emit(namespace, "namespaces", " ".join(self.namespaces))
        elif name == "sessions":
            await self.emit(namespace, "sessions", sessions_text())
        elif name in ("disconnect-me", "close"):
            if name == "disconnect-me":
                await self.leave_all()
            await self.websocket.close()
            return False
        elif name == "ping-me":
            await self.websocket.send("2hello")
        elif name == "ticks":
            count, pause = (int(part) for part in args[0].split(":"))
            for index in range(1, count + 1):
                await asyncio.sleep(pause / 1000.0)
                await self.emit(namespace, "tick", str(index))
            await self.websocket.close()
            return False
        elif name == "drop":
            self.websocket.transport.abort()
            return False
        return True


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", choices=["0.9", "1.x", "2.x", "3.x", "4.x"], default="1.x")
    parser.add_argument("--ping-interval", type=int, default=25000, help="milliseconds")
    parser.add_argument("--ping-timeout", type=int, default=60000, help="milliseconds (sent, never enforced)")
    parser.add_argument("--reply", help="a literal handshake reply body")
    parser.add_argument("--greet", action="store_true", help="2.x: emit greet in the handshake payload")
    parser.add_argument("--handshake-delay", type=int, default=0, help="milliseconds")
    parser.add_argument("--upgrade-delay", type=int, default=0, help="milliseconds")
    parser.add_argument("--namespace-delay", type=int, default=0, help="milliseconds")
    parser.add_argument("--confirm-twice", action="store_true", help="every namespace's confirmation twice")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    exit_with_parent()
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    async def session(websocket, path):
        sid = sid_of(path)
        if args.version == "0.9":
            runner = Session09(websocket, sid, args)
        else:
            runner = Session1x(websocket, sid, args, args.version == "1.x")
        state["open"] += 1
        say("open", sid)
        reason = "transport close"
        try:
            await runner.run()
            reason = "server close"
        except websockets.ConnectionClosed:
            pass
        finally:
            state["open"] -= 1
            runner.closed(reason)
            say("close", sid, reason)

    async with websockets.serve(session, "127.0.0.1", 0, ssl=context, process_request=make_process_request(args),
                                ping_interval=None) as server:
        port = next(iter(server.sockets)).getsockname()[1]
        print("PORT %d" % port, flush=True)
        await asyncio.Future()


if __name__ == "__main__":
    asyncio.run(main())
