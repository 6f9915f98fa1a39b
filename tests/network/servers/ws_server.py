#!/usr/bin/python3
"""WebSocket test server (python3-websockets). Listens on 127.0.0.1 only, prints "PORT <n>" once
ready and serves until killed. Offers the sub-protocols "chat" and "superchat".

Every path echoes text and binary messages, except these commands:
  "close-me"           the server closes the connection with code 4000
  "ping-me"            the server pings, waits for the pong, then sends "pong received"
  "send-empty-text"    the server sends an empty text message
  "send-empty-binary"  the server sends an empty binary message
  "send-text:N"        the server sends a text of N "x"
  "send-binary:N"      the server sends N bytes 0..255 repeated
  "send-fragments:N:K" the server sends N bytes 0..255 repeated as one binary message in K fragments
  "authorization"      the server sends the request's Authorization header (or "none")
"""
import argparse
import asyncio
import ssl

import websockets

from lifetime import exit_with_parent


async def session(websocket, path):
    async for message in websocket:
        if message == "close-me":
            await websocket.close(code=4000, reason="asked to")
            return
        if message == "ping-me":
            pong = await websocket.ping(b"are you there")
            await asyncio.wait_for(pong, timeout=5)
            await websocket.send("pong received")
        elif message == "send-empty-text":
            await websocket.send("")
        elif message == "send-empty-binary":
            await websocket.send(b"")
        elif isinstance(message, str) and message.startswith("send-text:"):
            await websocket.send("x" * int(message.split(":")[1]))
        elif isinstance(message, str) and message.startswith("send-binary:"):
            count = int(message.split(":")[1])
            await websocket.send(bytes(index % 256 for index in range(count)))
        elif isinstance(message, str) and message.startswith("send-fragments:"):
            count, pieces = (int(part) for part in message.split(":")[1:3])
            data = bytes(index % 256 for index in range(count))
            step = max(1, -(-count // pieces))
            await websocket.send([data[offset:offset + step] for offset in range(0, count, step)])
        elif message == "authorization":
            await websocket.send(websocket.request_headers.get("Authorization", "none"))
        else:
            await websocket.send(message)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    exit_with_parent()
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    async with websockets.serve(session, "127.0.0.1", 0, ssl=context, subprotocols=["chat", "superchat"],
                                max_size=None, ping_interval=None) as server:
        port = next(iter(server.sockets)).getsockname()[1]
        print("PORT %d" % port, flush=True)
        await asyncio.Future()


if __name__ == "__main__":
    asyncio.run(main())
