"""Seed inputs for fuzz_tmx (written by seeds.py): maps in every encoding and orientation, with
external tilesets (after NUL bytes), flipped tiles, objects of every shape and properties."""

import base64
import gzip
import struct
import zlib

GIDS = [1, 0, 2 | 0x80000000, 3 | 0x40000000, 4 | 0x20000000, 1 | 0xE0000000, 2, 3]


def data(encoding):
    raw = struct.pack("<8I", *GIDS)
    if encoding == "xml":
        return "<data>" + "".join('<tile gid="%d"/>' % gid for gid in GIDS) + "</data>"
    if encoding == "csv":
        return '<data encoding="csv">\n%s,\n%s\n</data>' % (
            ",".join(map(str, GIDS[:4])), ",".join(map(str, GIDS[4:])))
    packed = {"base64": raw, "zlib": zlib.compress(raw), "gzip": gzip.compress(raw)}[encoding]
    compression = "" if encoding == "base64" else ' compression="%s"' % encoding
    return '<data encoding="base64"%s>%s</data>' % (compression, base64.b64encode(packed).decode())


def tileset(firstgid=1):
    return ('<tileset firstgid="%d" name="tiles" tilewidth="8" tileheight="8" spacing="0" margin="0">'
            '<tileoffset x="1" y="2"/><image source="tiles.png" width="16" height="16"/>'
            '<tile id="1"><properties><property name="kind" value="grass"/></properties></tile>'
            "</tileset>" % firstgid)


OBJECTS = ('<objectgroup name="things" color="#ff8000" opacity="0.5">'
           '<properties><property name="group" value="1"/></properties>'
           '<object id="1" name="box" x="1" y="2" width="8" height="8"/>'
           '<object id="2" x="3" y="4" width="16" height="8"><ellipse/></object>'
           '<object id="3" x="5" y="6"><polygon points="0,0 8,-8 -8,4"/></object>'
           '<object id="4" x="7" y="8"><polyline points="0,0 8,8 16,0"/></object>'
           '<object id="5" gid="2147483650" x="9" y="10" width="16" height="16" rotation="45"/>'
           '<object id="6" x="1" y="1"><properties><property name="x" value="9"/></properties></object>'
           "</objectgroup>")


def tmx(orientation, body, extra=""):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<map version="1.10" orientation="%s" width="4" height="2" '
            'tilewidth="8" tileheight="8"%s><properties><property name="map" value="1"/></properties>%s</map>'
            % (orientation, extra, body))


def layer(encoding, attributes=""):
    return ('<layer name="l" width="4" height="2"%s><properties><property name="qf_vertexz" value="automatic"/>'
            "</properties>%s</layer>" % (attributes, data(encoding)))


def seeds():
    for encoding in ("xml", "base64", "zlib", "gzip", "csv"):
        yield "encoding-" + encoding, tmx("orthogonal", tileset() + layer(encoding) + OBJECTS)
    orientations = {
        "orthogonal": "", "isometric": "", "staggered": ' staggeraxis="x" staggerindex="odd"',
        "hexagonal": ' hexsidelength="4" staggeraxis="y" staggerindex="even"',
    }
    for orientation, extra in orientations.items():
        yield "orientation-" + orientation, tmx(orientation, tileset() + layer("zlib", ' x="1" y="1"') + OBJECTS,
                                                 extra)
    external = ('<tileset name="ext" tilewidth="8" tileheight="8"><image source="tiles.png"/>'
                '<tile id="0"><properties><property name="p" value="v"/></properties></tile></tileset>')
    yield "external", (tmx("orthogonal", tileset() + '<tileset firstgid="5" source="a.tsx"/>' + layer("csv"))
                       + "\0" + external)
    yield "external-chain", (tmx("orthogonal", '<tileset firstgid="1" source="a.tsx"/>' + layer("gzip"))
                             + "\0" + '<tileset firstgid="1" source="b.tsx"/>' + "\0" + external)

