#!/usr/bin/env python3
"""Writes seed inputs for one fuzz target into a folder:  python3 fuzz/seeds.py NAME FOLDER
Small inputs made here, and real files that Debian packages put on the machine (pictures) where a
format has them. A target without an entry starts from an empty corpus."""

import base64
import glob
import gzip
import io
import os
import plistlib
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zipfile
import zlib

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import tmx_seeds  # noqa: E402

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PARTICLE = {
    "maxParticles": 40, "duration": -1.0, "emitterType": 0, "particleLifespan": 1.0,
    "particleLifespanVariance": 0.5, "angle": 90.0, "angleVariance": 20.0, "speed": 60.0,
    "gravityx": 0.0, "gravityy": -30.0, "startParticleSize": 8.0, "finishParticleSize": 2.0,
    "startColorRed": 1.0, "startColorGreen": 0.5, "startColorBlue": 0.2, "startColorAlpha": 1.0,
    "blendFuncSource": 770, "blendFuncDestination": 1, "textureFileName": "dot.png",
}
SPINE_SKELETON = """{"skeleton": {"hash": "h", "spine": "3.5.51", "width": 10, "height": 20},
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 50, "x": 10, "rotation": 90}],
  "slots": [{"name": "hand", "bone": "arm", "attachment": "hand"}],
  "skins": {"default": {"hand": {"hand": {"width": 32, "height": 32}}}},
  "events": {"hit": {"int": 5, "float": 0.5}},
  "animations": {"wave": {
    "bones": {"arm": {"rotate": [{"time": 0, "angle": 0, "curve": [0.25, 0, 0.75, 1]}, {"time": 1, "angle": 45}]}},
    "events": [{"time": 0.5, "name": "hit"}]}}}"""
SPINE_ATLAS = """
page.png
size: 64,32
format: RGBA8888
filter: Linear,Linear
repeat: none
hand
  rotate: false
  xy: 2, 2
  size: 32, 16
  orig: 32, 16
  offset: 0, 0
  index: -1
"""
DRAGONBONES_SKELETON = """{"name": "T", "version": "4.5", "frameRate": 10, "armature": [{"name": "a",
  "bone": [{"name": "b", "transform": {"x": 10}}, {"name": "c", "parent": "b", "transform": {"x": 5}}],
  "slot": [{"name": "s", "parent": "c"}],
  "skin": [{"slot": [{"name": "s", "display": [{"name": "a", "transform": {"x": 1}}]}]}],
  "animation": [{"name": "move", "duration": 4,
    "bone": [{"name": "b", "frame": [{"duration": 2, "transform": {"x": 0}, "tweenEasing": 0},
                                     {"duration": 2, "transform": {"x": 20}}]}]}]}]}"""
BITMAP_FONT = """{"fontSize": 10, "commonHeight": 12, "atlasName": "a.png",
  "fontDefDictionary": {"65": {"rect": {"x": 1, "y": 2, "w": 3, "h": 4}, "a": -1, "b": 2, "c": 5},
                        "66": [[5, 2, 3, 4], 0, 2, 4]},
  "kerningDict": {"4259906": -2}}"""
MANIFEST = """{"packageUrl": "http://127.0.0.1/", "remoteManifestUrl": "http://127.0.0.1/project.manifest",
  "remoteVersionUrl": "http://127.0.0.1/version.manifest", "version": "1.0.2",
  "groupVersions": {"g": "1"}, "engineVersion": "3",
  "assets": {"a.png": {"md5": "abc", "compressed": false, "group": "g"},
             "pack.zip": {"md5": "def", "compressed": true}},
  "searchPaths": ["res/", "src/"]}"""


def machine_files(patterns, limit=6, max_bytes=16 * 1024):
    """The first few small files of the machine that match the patterns, in a stable order."""
    found = sorted({path for pattern in patterns for path in glob.glob(pattern, recursive=True)})
    return [path for path in found if os.path.isfile(path) and os.path.getsize(path) <= max_bytes][:limit]


def read(path):
    with open(path, "rb") as source:
        return source.read()


def repository_files(*names):
    return {name.replace("/", "-"): read(os.path.join(REPOSITORY, name)) for name in names}


def zip_archive(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, contents in entries.items():
            archive.writestr(name, contents, zipfile.ZIP_DEFLATED if len(contents) > 8 else zipfile.ZIP_STORED)
    return buffer.getvalue()


def qfz(contents):
    # Compression 0 (zlib), version 2, a reserved word, the inflated size.
    return b"QFZ!" + struct.pack(">HHII", 0, 2, 0, len(contents)) + zlib.compress(contents)


def png(width, height):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + bytes((x * 50 + y * 20) & 0xFF for x in range(width * 4)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def tga(width, height):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    return header + bytes((x * 40) & 0xFF for x in range(width * height * 4))


def wav(channels, sample_width, rate, frames):
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as sound:
        sound.setnchannels(channels)
        sound.setsampwidth(sample_width)
        sound.setframerate(rate)
        sound.writeframes(bytes((i * 7) & 0xFF for i in range(frames * channels * sample_width)))
    return buffer.getvalue()


def encoded_sounds():
    """A short tone in each compressed format GStreamer's encoders on the machine can write."""
    encoders = {"tone.ogg": ["vorbisenc", "!", "oggmux"], "tone.flac": ["flacenc"], "tone.mp3": ["lamemp3enc"]}
    if not shutil.which("gst-launch-1.0"):
        return {}
    sounds = {}
    with tempfile.TemporaryDirectory() as folder:
        for name, encoder in encoders.items():
            path = os.path.join(folder, name)
            command = ["gst-launch-1.0", "-q", "audiotestsrc", "num-buffers=4", "samplesperbuffer=1024", "!",
                       "audio/x-raw,rate=22050,channels=1", "!", *encoder, "!", "filesink", "location=" + path]
            if subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                sounds[name] = read(path)
    return sounds


def image_seeds():
    seeds = {os.path.basename(path): read(path)
             for path in machine_files(["/usr/share/icons/**/*.png", "/usr/share/pixmaps/*.png"])
             + machine_files(["/usr/share/doc/**/*.jpg", "/usr/share/doc/**/*.jpeg"], limit=2, max_bytes=64 * 1024)}
    seeds["picture.tga"] = tga(4, 3)
    seeds["picture.png.gz"] = gzip.compress(png(4, 3))
    seeds["picture.png.qfz"] = qfz(png(4, 3))
    return seeds


def audio_seeds():
    seeds = {"mono8.wav": wav(1, 1, 8000, 600), "stereo16.wav": wav(2, 2, 44100, 1200)}
    seeds.update(encoded_sounds())
    return seeds


def particle_seeds():
    embedded = dict(PARTICLE, textureImageData=base64.b64encode(gzip.compress(png(4, 4))).decode())
    return {"particle.plist": plistlib.dumps(PARTICLE), "embedded.plist": plistlib.dumps(embedded),
            "particle-binary.plist": plistlib.dumps(PARTICLE, fmt=plistlib.FMT_BINARY)}


def plist_seeds():
    seeds = repository_files("frameworks/runtime-src/bundle/Info.plist")
    seeds.update(particle_seeds())
    return seeds


def script_seeds():
    # The first byte counts the native calls with hostile arguments that come before the script.
    scripts = repository_files("bench/bunnymark/main.js", "frameworks/runtime-src/bundle/main.js")
    return {name: bytes([index % 3]) + text for index, (name, text) in enumerate(scripts.items())}


def archive_seeds():
    return {"package.zip": zip_archive({"res/a.txt": b"hello", "src/main.js": b"var a = 1;\n" * 8,
                                        "res/": b""})}


def socketio_seeds():
    """Frames of both protocol versions and handshake replies, as servers send them."""
    open_packet = '0{"sid":"Fh3kQ2","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":60000}'
    texts = {
        "v09-connect": "1::", "v09-heartbeat": "2::", "v09-message": "3:::hello",
        "v09-json": '4:::{"a":1}', "v09-event": '5:::{"name":"chat","args":["hi",{"n":1}]}',
        "v09-event-endpoint": '5::/room:{"name":"move","args":[]}', "v09-disconnect": "0::/room",
        "v10-event": '42["chat","hi",{"n":1}]', "v10-event-namespace": '42/room,["move",[1,2]]',
        "v10-ping": "2probe", "v10-pong": "3probe", "v10-connect": "40/room", "v10-error": '44"refused"',
        "v10-event-wide": '42["gr\u00fc\u00dfe","\U0001F600"]',
        "handshake-v09": "4d4f185e96a7b:60:60:websocket,xhr-polling",
        "handshake-v10": "%d:%s2:40" % (len(open_packet), open_packet),
        "handshake-v10-bare": open_packet,
    }
    return {name: text.encode() for name, text in texts.items()}


def websocket_frame(opcode, payload, final=True):
    """A frame as a server sends it (unmasked): FIN and opcode, the length, the payload."""
    head = bytes([(0x80 if final else 0) | opcode])
    if len(payload) < 126:
        return head + bytes([len(payload)]) + payload
    if len(payload) < 0x10000:
        return head + bytes([126]) + struct.pack(">H", len(payload)) + payload
    return head + bytes([127]) + struct.pack(">Q", len(payload)) + payload


def websocket_seeds():
    """The first byte is one less than the size of the pieces a frame's payload arrives in."""
    text, binary, continuation, ping = 1, 2, 0, 9
    return {
        "text": bytes([15]) + websocket_frame(text, "hello, world".encode()),
        "fragments": bytes([2]) + websocket_frame(text, "Gr\u00fc\u00dfe, ".encode(), final=False)
        + websocket_frame(ping, b"are you there")
        + websocket_frame(continuation, "\u03ba\u03cc\u03c3\u03bc\u03b5".encode()),
        "binary": bytes([255]) + websocket_frame(binary, bytes(range(256)) + bytes(44))
        + websocket_frame(binary, b""),
        "nul": bytes([0]) + websocket_frame(text, b"a\0b"),
        "surrogate": bytes([7]) + websocket_frame(text, b"ok \xed\xa0\x80"),
        "overlong": bytes([7]) + websocket_frame(text, b"\xc0\xaf", final=False) + websocket_frame(continuation, b"."),
        "split-character": bytes([0]) + websocket_frame(text, "\U0001F600".encode()[:2], final=False)
        + websocket_frame(continuation, "\U0001F600".encode()[2:]),
        "too-large": bytes([127]) + websocket_frame(binary, bytes(3000), final=False)
        + websocket_frame(continuation, bytes(3000)),
    }


def tmx_seeds_by_name():
    return {name: text.encode() for name, text in tmx_seeds.seeds()}


TEXT = "The quick brown fox jumps over the lazy dog.\n".encode() * 4
SEEDS = {
    "audio_decoder": audio_seeds,
    "bitmap_font": lambda: {"font.json": BITMAP_FONT.encode()},
    "dragonbones_skeleton": lambda: {"skeleton.json": DRAGONBONES_SKELETON.encode()},
    "gzip": lambda: {"text.gz": gzip.compress(TEXT), "text.zlib": zlib.compress(TEXT)},
    "image": image_seeds,
    # The first byte, odd, has the rest encrypted as a ".jsc" file.
    "jsc_decrypt": lambda: {"script": b"\x01var a = [1, 2].map(function (x) { return x; });",
                            "archive": b"\x01" + zip_archive({"main.js": b"var b = 2;"})},
    "manifest_json": lambda: {"project.manifest": MANIFEST.encode()},
    "particle_definition": particle_seeds,
    "plist": plist_seeds,
    "plist_json": plist_seeds,
    "qfz": lambda: {"text.qfz": qfz(TEXT)},
    "sax": lambda: {**repository_files("frameworks/runtime-src/bundle/Info.plist"), **tmx_seeds_by_name()},
    "script_eval": script_seeds,
    "socketio_frame": socketio_seeds,
    "spine_atlas": lambda: {"skeleton.atlas": SPINE_ATLAS.encode()},
    "spine_json": lambda: {"skeleton.json": SPINE_SKELETON.encode()},
    "tmx": tmx_seeds_by_name,
    "unzip_package": archive_seeds,
    "uri": lambda: {"http": b"http://user@127.0.0.1:8080/a/b?c=d#e", "wss": b"wss://[::1]/socket.io/1/"},
    "websocket_message": websocket_seeds,
    "zip": archive_seeds,
}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    name, folder = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    for file_name, contents in SEEDS.get(name, dict)().items():
        with open(os.path.join(folder, file_name), "wb") as seed:
            seed.write(contents)


if __name__ == "__main__":
    main()
