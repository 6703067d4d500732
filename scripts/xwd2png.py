#!/usr/bin/env python3
# Converts a picture of an X screen taken by xwd (ZPixmap, 24 or 32 bits per
# pixel) into a PNG file with the standard library alone: xwd2png.py <in|-> <out.png>
import struct, sys, zlib
data = (sys.stdin.buffer if sys.argv[1] == "-" else open(sys.argv[1], "rb")).read()
h = struct.unpack('>25I', data[:100])
header_size, version, fmt, depth, width, height = h[0], h[1], h[2], h[3], h[4], h[5]
byte_order, bpp, bpl, ncolors = h[7], h[11], h[12], h[19]
off = header_size + ncolors * 12
rows = []
for y in range(height):
    line = data[off + y * bpl: off + y * bpl + width * (bpp // 8)]
    out = bytearray(b'\x00')
    step = bpp // 8
    for x in range(width):
        px = line[x * step:(x + 1) * step]
        if byte_order == 0:  # LSB first: B G R X
            b, g, r = px[0], px[1], px[2]
        else:
            r, g, b = px[-3], px[-2], px[-1]
        out += bytes((r, g, b))
    rows.append(bytes(out))
raw = b''.join(rows)
def chunk(t, d):
    c = struct.pack('>I', len(d)) + t + d
    return c + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(png)
