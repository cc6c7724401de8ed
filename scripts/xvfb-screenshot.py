#!/usr/bin/env python3
"""Turns the screen that Xvfb keeps as an XWD file (-fbdir) into a PNG: xvfb-screenshot.py XWD PNG."""
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", data[:100])
header_size, fmt, depth, width, height = h[0], h[2], h[3], h[4], h[5]
byte_order, bpp, stride, ncolors = h[7], h[11], h[12], h[19]
if fmt != 2 or bpp != 32:
    sys.exit("unexpected screen format")
pixels = data[header_size + 12 * ncolors:]
order = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
rows = bytearray()
for y in range(height):
    line = pixels[y * stride:y * stride + width * 4]
    rows.append(0)
    rgb = bytearray(width * 3)
    for i, o in enumerate(order):
        rgb[i::3] = line[o::4]
    rows += rgb
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
