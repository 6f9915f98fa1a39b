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
  "send-raw-text:H,H…" the server sends one text message of these bytes, unchecked, one fragment per
                       hexadecimal piece H (which may be empty)
  "send-ticks:N:MS"    the server sends the texts "tick 1" to "tick N", one every MS milliseconds,
                       then closes the connection with code 4000
  "last-close-code"    the server waits (up to 10 s) for a connection that sent "send-raw-text:…"
                       to end, then sends the close code that connection's client sent ("none")
"""
import argparse
import asyncio
import ssl

import websockets

from lifetime import exit_with_parent
from websockets.frames import OP_CONT, OP_TEXT

# The connection that was last sent a raw text: the close code its client sent, once it ended.
raw_text = {"socket": None, "code": None, "ended": None}


async def send_raw_text(websocket, pieces):
    for index, piece in enumerate(pieces):
        await websocket.write_frame(index == len(pieces) - 1, OP_TEXT if index == 0 else OP_CONT,
                                    bytes.fromhex(piece))


async def last_close_code(websocket):
    if raw_text["ended"] is not None:
        try:
            await asyncio.wait_for(raw_text["ended"].wait(), timeout=10)
        except asyncio.TimeoutError:
            pass
    code = raw_text["code"]
    await websocket.send("none" if code is None else str(code))


async def session(websocket, path):
    try:
        await serve_messages(websocket)
    except websockets.ConnectionClosed:
        pass
    finally:
        if raw_text["socket"] is websocket:
            raw_text["code"] = websocket.close_code
            raw_text["ended"].set()


async def serve_messages(websocket):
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
        elif isinstance(message, str) and message.startswith("send-raw-text:"):
            raw_text.update(socket=websocket, code=None, ended=asyncio.Event())
            await send_raw_text(websocket, message.split(":", 1)[1].split(","))
        elif isinstance(message, str) and message.startswith("send-ticks:"):
            count, pause = (int(part) for part in message.split(":")[1:3])
            for index in range(1, count + 1):
                await asyncio.sleep(pause / 1000.0)
                await websocket.send("tick %d" % index)
            await websocket.close(code=4000, reason="ticks sent")
            return
        elif message == "last-close-code":
            await last_close_code(websocket)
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
