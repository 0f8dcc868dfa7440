#!/usr/bin/env python3
"""Writes the seed corpus of the emulator fuzz target into corpus/ beside
this file: a few inputs in the target's own form (a driver header, then
actions), each reaching a part of the emulator that random bytes find only
slowly: recorded pictures and their replay, a metafile inside a recorded
picture whose replay the driver refuses, records handed straight to the
emulator, segments, a nested filter, the extent pass, a 1.x driver.

The interface calls are named; their numbers are their rows in the target's
call table, read from emulator_fuzz.cpp.  The target reads a call's
arguments from left to right."""

import pathlib
import re
import struct

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent / "emulator_fuzz.cpp"


def call_rows():
    text = SOURCE.read_text()
    table = text[text.index("const CallRow kCalls[] = {"):text.index("constexpr size_t kCallCount")]
    names = re.findall(r'\b(?:P1|E1|V0|P2|P3|P4|EP|PE|PPE|PPPE|S1|ES|PS|EPP|EE|EEP|EEPP|COUNTED|COUNTED_AFTER_P)'
                       r'\((\w+)|\{"(\w+)",', table)
    return {a or b: i for i, (a, b) in enumerate(names)}


CALLS = call_rows()


def u8(v):
    return struct.pack("<B", v & 0xFF)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def header(kind0=False, version=0, preset=0, words=(), hatch=0, results=b"", reply=b""):
    """version: 0 the interface's, 1 the 1.x one, 2 2.0."""
    flags = (1 if kind0 else 0) | (version << 1)
    out = u8(flags) + u8(0) + u8(0) + u8(preset) + u8(len(words))
    for index, value in words:
        out += u8(index) + u32(value)
    out += u8(hatch) + u8(len(results)) + bytes(results) + u8(len(reply)) + bytes(reply)
    return out + u8(0) + u32(0x2468ACE1)  # no failing allocation; the scratch seed


# Arguments of interface calls.
def p(data=b""):
    return u8(len(data)) + data


def e(v):
    return u8(v + 1)  # small values


def s(text):
    return u8(len(text)) + text.encode()


def n(v):
    return u16(v + 2)


def data(raw=b""):
    return u8(len(raw)) + raw


def call(name, *args):
    return u8(0) + u16(CALLS[name]) + b"".join(args)


def point(x, y):
    return struct.pack("<dd", x, y)


def solid(*xyz):
    """3D point records: x, y, z as f64, the flag 1 and six pad bytes."""
    return b"".join(struct.pack("<dddH", x, y, z, 1) + b"\0" * 6 for x, y, z in xyz)


def points(*xy):
    return b"".join(point(x, y) for x, y in xy)


def flagged(*xy):
    """2.0 point operands: x, y, the flag 1 and six pad bytes."""
    return b"".join(point(x, y) + u16(1) + b"\0" * 6 for x, y in xy)


def reals(*values):
    return b"".join(struct.pack("<d", v) for v in values)


def rgb(r, g, b):
    return p(u32(r) + u32(g) + u32(b))


# Element records straight to the emulator (2.0 entry).
def record(code, operands=b"", entry1x=False):
    flags = 8 if entry1x else 0
    return u8(7) + u8(2) + u32(code) + u16(len(operands)) + u8(flags) + operands


def counted(text):
    raw = text.encode()
    body = u32(len(raw)) + raw
    return body + b"\0" * (-len(body) % 4)


def picture(*body):
    return (call("C_BeginPic", s("p")) + call("C_BeginPicBody") + b"".join(body) + call("C_EndPic"))


def view(identifier, kind, box, matrix=None):
    """A view description as records: the orientation looks along z."""
    given = record(0x2F4, reals(*matrix)) if matrix else b""
    return (record(0x0F6, u32(identifier) + u16(kind)) + given +
            record(0x2F7, solid((0, 0, 0)) + reals(0, 0, 1) + reals(0, 1, 0)) +
            record(0x2F6, solid((0, 0, 0), (100, 100, 0), (50, 50, 5)) + reals(1) + u16(1)) +
            record(0x2F5, solid(box[:3], box[3:])) + record(0x0F5))


def lines():
    return (call("CSetLineColr", rgb(200, 0, 0)) + call("CLine", n(3), data(points((0, 0), (10, 5), (20, 0)))) +
            call("CSetFillColr", rgb(0, 150, 0)) +
            call("CPolygon", n(4), data(points((0, 0), (10, 0), (10, 10), (0, 10)))))


SEEDS = {
    # The driver's default words: pictures and bodies recorded, replayed at
    # CLOSE DEVICE with the font list and colour tables sent ahead.
    "recorded_pictures": header() + call("C_OpenDevice", s("m")) + call("CSetFontSelMode", e(1)) +
    picture(call("CSetTextFont", p(u32(1) + b"Serif\0")), lines()) + picture(lines()) + call("C_CloseDevice"),
    # A metafile inside a recorded picture; the driver refuses every write
    # from the replayed line colour of that metafile on, so the replay stops
    # inside it.
    "refused_replay": header(results=bytes([0] * 33 + [220])) + call("C_OpenDevice", s("m")) +
    call("C_BeginPic", s("p")) + call("C_BeginPicBody") + call("C_OpenDevice", s("inner")) + lines() +
    call("C_CloseDevice") + call("C_EndPic") + call("C_CloseDevice"),
    # The same structure as records handed straight to the emulator.
    "records": header(preset=3) + record(0x001, counted("m")) + record(0x003, counted("p")) + record(0x004) +
    record(0x401, u32(2) + u32(0) + points((0, 0)) + b"\0" * 8 + points((5, 5)) + b"\0" * 8) + record(0x005) +
    record(0x002) + record(0x8FE) + record(0x003, counted("q"), entry1x=True),
    # Segments defined at metafile level and in a picture, and copied.
    "segments": header(preset=2) + call("C_OpenDevice", s("m")) + call("CBeginSeg", u16(1), p(), s("s")) +
    lines() + call("CEndSeg") + picture(call("CCopySeg", u16(1), p(), p(), e(1)), call("CBeginSeg", u16(2), p(), s("t")),
                                       lines(), call("CEndSeg"), call("CCopySeg", u16(2), p(), p(), e(0))) +
    call("C_CloseDevice"),
    # A nested filter adopting the block inside a picture.
    "nested_filter": header() + call("C_OpenDevice", s("m")) + call("C_BeginPic", s("p")) +
    call("C_BeginPicBody") + u8(12) + u8(1) + u8(2) + call("CSetLineColr", rgb(0, 0, 250))[1:] +
    call("CLine", n(2), data(points((1, 1), (2, 2))))[1:] + call("C_EndPic") + call("C_CloseDevice"),
    # The extent pass, started by INIT BUFFERING at metafile depth 1.
    "extent_pass": header(preset=3) + call("C_OpenDevice", s("m")) + call("C_InitBuffering", e(1)) + picture(lines()) +
    call("C_CloseDevice"),
    # A measured 3D picture handed straight to the emulator for a driver
    # that draws no 3D: the extent pass started after OPEN DEVICE, a
    # metafile segment, a picture with a view, line width, 3D transforms,
    # extrusion, a forward copy, two segments that copy each other, markers,
    # a 3D object with its widths, a NURBS curve whose count is past its
    # record, flat corners, and records one byte short.
    "measured_3d": header(preset=3) + record(0x001, counted("m")) + record(0x3FA, u16(1)) +
    record(0x006, u32(1) + u32(0) + flagged((0, 0), (4, 4)) + u32(0)) + record(0x4EF, solid((0, 0, 0), (1, 1, 1))) +
    record(0x007) + record(0x003, counted("p")) + record(0x0F4) + view(1, 1, (0, 0, 0, 100, 100, 100)) +
    record(0x004) + record(0x5EF, u32(1) + u16(1)) + record(0x503, reals(2)) +
    record(0x5F0, reals(2, 2, 2) + u16(0)) + record(0x5F2, reals(0, 0, 1, 0.5) + u16(1)) +
    record(0x4EF, solid((0, 0, 0), (10, 5, 2))) + record(0x5EE, reals(0, 0, 5) + u16(1)) +
    record(0x8FD, u32(7) + u32(0) + reals(1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)) +
    record(0x006, u32(7) + u32(0) + flagged((0, 0), (4, 4)) + u32(0)) + record(0x4EF, solid((1, 1, 1))) +
    record(0x007) +
    record(0x006, u32(8) + u32(0) + flagged((0, 0), (4, 4)) + u32(0)) +
    record(0x8FD, u32(9) + u32(0) + reals(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)) + record(0x007) +
    record(0x006, u32(9) + u32(0) + flagged((0, 0), (4, 4)) + u32(0)) +
    record(0x8FD, u32(8) + u32(0) + reals(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)) + record(0x007) +
    record(0x8FD, u32(8) + u32(0) + reals(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)) +
    record(0x8FD, u32(1) + u32(0) + reals(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)) +
    record(0x507, reals(4)) + record(0x4E8, solid((5, 5, 5), (6, 6, 6))) + record(0x0F8, u32(1) + u16(0)) +
    record(0x5EA, u16(3) + u16(0) + u32(2) + u32(2) + u32(0) + reals(3) + u16(1) + u16(0) + u32(0)) +
    record(0x4F0, solid((0, 0, 0), (10, 0, 0))) + record(0x0F7) +
    record(0x4EA, u32(2) + u32(1000) + solid((1, 2, 3))) + record(0x40B, flagged((0, 0), (4, 3))) +
    record(0x405, reals(4, 2) + flagged((1, 1))) + record(0x5F7) + record(0x5F6) +
    record(0x4ED, b"\0" * 63) + record(0x8FD, b"\0" * 151) + record(0x5F2, b"\0" * 49) +
    record(0x005) + record(0x002),
    # Curves handed straight to the emulator for a driver that draws none of
    # them: a cubic poly-Bezier and a poly-spline (GDP -1 and -3), a
    # B-spline, its rational form and a rectangle, flattened into polylines
    # and polygons.
    "curves": header(preset=3, words=((9, 0), (21, 0), (22, 0), (23, 0), (28, 0))) + record(0x001, counted("m")) +
    record(0x003, counted("p")) + record(0x004) +
    record(0x40A, u32(-1) + u32(4) + flagged((0, 0), (10, 30), (40, 30), (50, 0)) + u32(4) + u32(3)) +
    record(0x40A, u32(-3) + u32(5) + flagged((0, 0), (1, 1), (2, 4), (3, 9), (4, 16)) + u32(0)) +
    record(0x418, u32(3) + u32(3) + flagged((1, 0), (1, 1), (0, 1)) + reals(0, 0, 0, 1, 1, 1, 0, 1)) +
    record(0x419, u32(3) + u32(3) + flagged((1, 0), (1, 1), (0, 1)) + reals(0, 0, 0, 1, 1, 1, 0, 1, 1, 0.7071, 1)) +
    record(0x40B, flagged((0, 0), (10, 5))) + record(0x005) + record(0x002),
    # Figures handed straight to the emulator for a driver that draws no
    # figure and no poly-Bezier: a polyline, a Bezier, NEW REGION, a polygon
    # and a polygon set collected into one polygon set; a figure begun
    # twice; an empty one; NEW REGION outside a figure.
    "figures": header(preset=3, words=((23, 0), (36, 0))) + record(0x001, counted("m")) +
    record(0x003, counted("p")) + record(0x004) + record(0x008) + record(0x401, flagged((0, 0), (10, 0))) +
    record(0x40A, u32(-1) + u32(4) + flagged((10, 0), (20, 30), (40, 30), (50, 0)) + u32(4) + u32(3)) +
    record(0x30A) + record(0x407, flagged((60, 0), (70, 0), (65, 9))) +
    record(0x408, flagged((0, 40), (9, 40), (9, 49))) + record(0x009) + record(0x008) +
    record(0x401, flagged((1, 1))) + record(0x008) + record(0x30A) + record(0x009) + record(0x008) + record(0x009) +
    record(0x30A) + record(0x005) + record(0x002),
    # Markers, circles, arcs and ellipses handed straight to the emulator for
    # a driver that draws none of them, nor poly-Beziers or figures: markers
    # of a polygon-set, a line and a polygon type (one inside a figure), a
    # circle, three-point arcs, arcs by centre (a pie), an ellipse on skewed
    # diameters, elliptical arcs and the elliptical arc through three
    # points, then records one byte short of their operands.
    "arcs_markers": header(preset=3, words=tuple((w, 0) for w in (3, 10, 11, 12, 13, 14, 15, 16, 17, 23, 36, 46))) +
    record(0x001, counted("m")) + record(0x003, counted("p")) + record(0x004) +
    record(0x506, u32(-4)) + record(0x507, reals(20)) + record(0x403, flagged((10, 10), (50, 50))) +
    record(0x506, u32(2)) + record(0x008) + record(0x401, flagged((0, 0), (30, 0))) +
    record(0x403, flagged((15, 15))) + record(0x009) + record(0x506, u32(-6)) + record(0x403, flagged((5, 5))) +
    record(0x40C, flagged((100, 100)) + reals(-30)) +
    record(0x40D, flagged((0, 0), (50, 50), (100, 0))) + record(0x40E, flagged((0, 0), (50, 50), (100, 0)) + u16(1)) +
    record(0x40F, flagged((100, 100)) + reals(1, 0, 0, 1, 40)) +
    record(0x410, flagged((100, 100)) + reals(1, 0, 0, 1, 40) + u16(0)) +
    record(0x411, flagged((100, 100), (130, 110), (90, 125))) +
    record(0x412, flagged((100, 100), (130, 110), (90, 125)) + reals(1, 0, -1, 0)) +
    record(0x413, flagged((100, 100), (130, 110), (90, 125)) + reals(1, 0, 0, 1) + u16(1)) +
    record(0x4F6, flagged((0, 0), (50, 50), (100, 0)) + reals(1, 1, 0, 0)) +
    record(0x40C, b"\0" * 31) + record(0x413, b"\0" * 105) + record(0x4F6, b"\0" * 103) +
    record(0x005) + record(0x002),
    # 3D primitives handed straight to the emulator for a driver that draws
    # NURBS curves, poly-splines and CAD rays in 3D: vertices, indexes,
    # control points and weights outside an object, the three forwarded
    # elements, an ellipse in 3D, then records whose counts reach past them.
    "primitives_3d": header(preset=3, words=((89, 0xFFFFFFFF), (90, 0xFFFFFFFF), (91, 0xFFFFFFFF))) +
    record(0x001, counted("m")) + record(0x003, counted("p")) + record(0x004) +
    record(0x4F0, solid((0, 0, 0), (10, 5, 2))) + record(0x4EC, u32(0) + u32(1) + u32(0xFFFFFFFF)) +
    record(0x4E4, u32(2) + u32(0) + solid((0, 0, 0), (1, 2, 3))) + record(0x4E3, u32(2) + u32(0) + reals(1, 0.5)) +
    record(0x4EA, u32(3) + u32(3) + solid((1, 0, 0), (1, 1, 0), (0, 1, 1)) + reals(0, 0, 0, 1, 1, 1, 0, 1, 1, 0.7, 1)) +
    record(0x4E9, solid((0, 0, 0), (1, 1, 1), (2, 0, 2))) + record(0x4E7, solid((5, 5, 0)) + reals(1, 2, 0) + u16(1)) +
    record(0x4EE, solid((0, 0, 0), (10, 0, 0), (0, 5, 0))) +
    record(0x4E4, u32(9) + u32(0) + solid((0, 0, 0))) + record(0x4E3, u32(0x20000001) + u32(0) + reals(1)) +
    record(0x4EA, u32(3) + u32(1000) + solid((0, 0, 0))) + record(0x4E7, b"\0" * 57) +
    record(0x005) + record(0x002),
    # 3D arcs, curves and rays handed straight to the emulator for a driver
    # that draws no 3D: a front and a side view, then a 3-point arc, an
    # elliptical arc (edge-on in the side view), a NURBS curve, a
    # poly-spline, a ray, a line, a ray of no direction and a line along the
    # viewing direction through them; the two arcs extruded and in a figure;
    # collinear and coincident arc points, parallel diameters; records one
    # byte short of their operands.
    "arcs_3d": header(preset=3) + record(0x001, counted("m")) + record(0x003, counted("p")) + record(0x0F4) +
    view(1, 1, (0, 0, 0, 100, 100, 100)) +
    view(2, 1, (0, 0, 0, 100, 100, 100), (0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1)) +
    record(0x5EF, u32(1) + u16(1)) + record(0x5EF, u32(2) + u16(1)) + record(0x004) +
    record(0x4EB, solid((60, 20, 30), (10, 50, 70), (-40, 20, 30))) +
    record(0x4E5, solid((50, 50, 0), (80, 50, 0), (50, 70, 0)) + reals(1, 0, 0, 0, 1, 0)) +
    record(0x4EA, u32(3) + u32(3) + solid((10, 0, 0), (10, 10, 5), (0, 10, 10)) + reals(0, 0, 0, 1, 1, 1, 0, 1, 1, 0.7, 1)) +
    record(0x4E9, solid((0, 0, 0), (30, 50, 20), (70, 60, 40), (100, 10, 80))) +
    record(0x4E7, solid((50, 50, 30)) + reals(1, 2, 0) + u16(0)) + record(0x4E7, solid((50, 50, 30)) + reals(0, 7, 0) + u16(1)) +
    record(0x4E7, solid((5, 5, 5)) + reals(0, 0, 0) + u16(0)) + record(0x4E7, solid((5, 5, 5)) + reals(0, 0, 1) + u16(1)) +
    record(0x5EE, reals(0, 0, 5) + u16(1)) + record(0x4EB, solid((60, 20, 30), (10, 50, 70), (-40, 20, 30))) +
    record(0x4E5, solid((50, 50, 0), (80, 50, 0), (50, 70, 0)) + reals(1, 0, 0, 0, 1, 0)) + record(0x5EE, reals(0, 0, 5) + u16(0)) +
    record(0x008) + record(0x4EB, solid((60, 20, 30), (10, 50, 70), (-40, 20, 30))) +
    record(0x4E5, solid((50, 50, 0), (80, 50, 0), (50, 70, 0)) + reals(1, 0, 0, 0, 1, 0)) + record(0x009) +
    record(0x4EB, solid((1, 1, 1), (2, 2, 2), (3, 3, 3))) + record(0x4EB, solid((1, 1, 1), (1, 1, 1), (1, 1, 1))) +
    record(0x4E5, solid((0, 0, 0), (10, 0, 0), (20, 0, 0)) + reals(1, 0, 0, 0, 1, 0)) +
    record(0x4EB, b"\0" * 95) + record(0x4E5, b"\0" * 143) + record(0x4E7, b"\0" * 57) + record(0x005) + record(0x002),
    # Protection regions for a driver that takes none: a region of a
    # polyline, NEW REGION and a polygon recorded by the emulator, defined
    # again, an indicator inside the definition, then off, clip and shield;
    # the fill styles the driver cannot fill (a gradient, a CALS hatch);
    # the error-stack pop asking for more entries than there is room for;
    # records one byte short of their operands.
    "protection_regions": header(preset=3, words=((45, 0), (59, 0))) + record(0x001, counted("m")) +
    record(0x003, counted("p")) + record(0x004) + record(0x00D, u32(5)) + record(0x401, flagged((0, 0), (10, 0))) +
    record(0x30A) + record(0x407, flagged((0, 0), (10, 0), (5, 8))) + record(0x00E) + record(0x00D, u32(5)) +
    record(0x311, u32(5) + u32(2)) + record(0x00E) + record(0x311, u32(5) + u32(1)) +
    record(0x311, u32(5) + u32(2)) + record(0x311, u32(5) + u32(3)) + record(0x516, u16(7)) +
    record(0x518, u32(-17)) + record(0x516, u16(3)) + record(0x407, flagged((0, 0), (10, 0), (5, 8))) +
    record(0xF02, u32(100000)) + record(0x00D, b"\0" * 3) + record(0x311, b"\0" * 7) + record(0xF02, b"\0" * 3) +
    record(0x005) + record(0x002),
    # The same through the interface calls for a driver that takes regions
    # and has no hatch: forwarded regions, and a hatch fill that the
    # emulator clips to its polygon through a region on the driver.
    "clipped_fills": header(words=((45, 0xFFFFFFFF),), hatch=1) + call("C_OpenDevice", s("m")) +
    picture(call("CBegProtRegion", p(u32(0))), call("CPolygon", n(3), data(points((0, 0), (30, 0), (15, 20)))),
            call("CEndProtRegion"), call("CSetProtRegionInd", p(u32(0)), p(u32(2))),
            call("CSetFillIntStyle", e(3)), call("CSetFillHatchInd", p(u32(-17))),
            call("CPolygon", n(4), data(points((0, 0), (40, 0), (40, 40), (0, 40)))),
            call("CSetProtRegionInd", p(u32(0)), p(u32(1)))) + call("C_CloseDevice"),
    # Hatch definitions and hatch fills handed straight to the emulator for
    # a driver that takes regions and draws no hatch: a defined hatch of two
    # families, one whose line counts disagree with its total, geometric
    # pattern and line type definitions, then polygons filled with the
    # defined hatch and with two CALS styles.
    "hatch_fills": header(words=((45, 0xFFFFFFFF),), hatch=1) + record(0x001, counted("m")) +
    record(0x003, counted("p")) +
    record(0x212, u32(40) + u32(2) + reals(1, 0, 1, 1) + reals(6, 9) + u32(0) + u32(2) + u32(2) + u32(1) + u32(1) +
           (u32(1) + u32(1) + u32(1) + u32(1) + u32(100) + b"\0" * 12 + bytes([200, 0, 0, 0])) * 2) +
    record(0x212, u32(41) + u32(1) + reals(1, 0) + reals(5) + u32(0) + u32(3) + u32(1) +
           u32(1) + u32(1) + u32(1) + u32(1) + u32(100) + b"\0" * 12 + bytes([0, 0, 200, 0])) +
    record(0x213, u32(1) + u32(7) + flagged((0, 0), (10, 10))) + record(0x213, u32(1) + u32(8) + flagged((0, 0), (5, 5))) +
    record(0x211, u32(3) + u32(0) + reals(12) + u32(2) + u32(4) + u32(2)) + record(0x004) +
    record(0x516, u16(3)) + record(0x518, u32(40)) + record(0x407, flagged((0, 0), (60, 10), (30, 50))) +
    record(0x518, u32(-28)) + record(0x407, flagged((0, 0), (60, 0), (60, 60), (0, 60))) +
    record(0x518, u32(-36)) + record(0x407, flagged((5, 5), (50, 5), (5, 50))) + record(0x005) + record(0x002),
    # Views handed straight to the emulator for a driver that draws no 3D:
    # an active view and eleven drawing views (the array grows past ten),
    # one with its matrix given, view status and extrusion, the fitting at
    # BEGIN PICTURE BODY (one view flat), view elements after the last
    # description, and records one byte short of their operands.
    "views": header(preset=3) + record(0x001, counted("m")) + record(0x003, counted("p")) + record(0x0F4) +
    view(100, 0, (0, 0, 0, 100, 100, 0)) + view(1, 1, (0, 0, 0, 20, 0, 0)) +
    view(2, 1, (0, 0, 0, 20, 10, 0), (2, 0, 0, 1, 0, 2, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1)) +
    b"".join(view(k, 1, (0, 0, 0, k, 10, 5)) for k in range(3, 12)) +
    record(0x5EF, u32(2) + u16(1)) + record(0x5EF, u32(77) + u16(1)) + record(0x5EE, reals(0, 0, 5) + u16(1)) +
    record(0x2F7, solid((1, 1, 1)) + reals(1, 0, 0) + reals(0, 0, 1)) + record(0x2F5, solid((0, 0, 0), (1, 1, 1))) +
    record(0x0F5) + record(0x004) + record(0x5EE, reals(0, 0, 5) + u16(2)) +
    record(0x0F6, b"\0" * 5) + record(0x2F7, b"\0" * 79) + record(0x2F6, b"\0" * 105) + record(0x2F5, b"\0" * 63) +
    record(0x2F4, b"\0" * 127) + record(0x5EF, b"\0" * 5) + record(0x5EE, b"\0" * 25) +
    record(0x005) + record(0x002),
    # Geometric patterns handed straight to the emulator for a driver that
    # takes regions and draws no geometric pattern nor keeps segments: a
    # segment of a polyline and a polygon filled with its own pattern, the
    # pattern definition, pattern size, draw style (tiles clipped, stagger,
    # flips about an angle, gaps), polygons filled with it, then a pattern
    # size of no length and a draw style one byte short.
    "geometric_patterns": header(words=((45, 0xFFFFFFFF), (56, 0), (35, 0))) + record(0x001, counted("m")) +
    record(0x003, counted("p")) + record(0x004) +
    record(0x006, u32(7) + u32(0) + flagged((0, 0), (4, 4)) + u32(0)) +
    record(0x401, flagged((0, 0), (4, 0), (4, 2))) + record(0x516, u16(5)) + record(0x519, u32(1)) +
    record(0x407, flagged((0, 0), (4, 0), (4, 4))) + record(0x007) +
    record(0x213, u32(1) + u32(7) + flagged((0, 0), (4, 4))) + record(0x521, flagged((0, 10), (10, 0))) +
    record(0x534, u32(1) + u16(1) + u16(0) + u32(500) + u16(1) + u16(1) + u16(4) + u16(0) + u32(0) +
           reals(0.5, 2, 1)) +
    record(0x516, u16(5)) + record(0x519, u32(1)) + record(0x407, flagged((0, 0), (30, 0), (30, 30), (0, 30))) +
    record(0x408, flagged((5, 5), (40, 5), (20, 35))) + record(0x521, flagged((0, 0), (10, 0))) +
    record(0x407, flagged((0, 0), (30, 0), (15, 30))) + record(0x534, b"\0" * 47) + record(0x005) + record(0x002),
    # A recorded picture of more colours than a palette scans: the palette's
    # index is made and grown while the colours are collected, and read at
    # the replay for their indexes.
    "large_palette": header() + call("C_OpenDevice", s("m")) + call("CSetColrSelMode", e(1)) +
    picture(*[call("CSetLineColr", rgb(5 * i, 255 - 3 * i, i % 7)) +
              call("CLine", n(2), data(points((0, 0), (i, i)))) for i in range(80)]) + call("C_CloseDevice"),
    # A driver of the 1.x encoding, called in the first form.
    "driver_1x": header(kind0=True, version=1, reply=b"\1\0\0\0") + call("C_OpenDevice", s("m")) +
    picture(lines(), call("CText", p(point(1, 2)), e(1), s("text"))) + call("C_CloseDevice"),
}


def main():
    corpus = HERE / "corpus"
    corpus.mkdir(exist_ok=True)
    for name, seed in SEEDS.items():
        (corpus / f"{name}.bin").write_bytes(seed)


if __name__ == "__main__":
    main()
