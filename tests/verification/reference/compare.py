#!/usr/bin/env python3
"""Byte comparison of two result files in which any two NaNs count as equal.

python3 compare.py FILE_A FILE_B [LAYOUT]

LAYOUT lists the (offset, count) runs of real64 fields (ref.py --layout=...). A differing byte is
accepted only when it lies in a real64 field that is a NaN in both files; everything else must match
byte for byte, and the files must have the same length. Without LAYOUT every 8-byte window around a
difference is tried instead. Exit status 0 when the files agree, 1 otherwise (the first difference is
printed).
"""
import bisect
import math
import struct
import sys


def is_nan(b, off):
    if off < 0 or off + 8 > len(b):
        return False
    v = struct.unpack_from('<d', b, off)[0]
    return math.isnan(v)


def differing_offsets(a, b, block=4096):
    for start in range(0, len(a), block):
        if a[start:start + block] != b[start:start + block]:
            for k in range(start, min(start + block, len(a))):
                if a[k] != b[k]:
                    yield k


def field_of(runs, starts, off):
    """Start of the real64 field holding byte off, or None when off is not in a real64 field."""
    i = bisect.bisect_right(starts, off) - 1
    if i < 0:
        return None
    start, count = runs[i]
    if off >= start + 8 * count:
        return None
    return start + 8 * ((off - start) // 8)


def compare(a, b, runs=None):
    """None when the files agree, else a message naming the first difference."""
    if len(a) != len(b):
        return 'lengths differ: %d and %d bytes' % (len(a), len(b))
    if a == b:
        return None
    starts = [r[0] for r in runs] if runs is not None else None
    for off in differing_offsets(a, b):
        if runs is not None:
            field = field_of(runs, starts, off)
            if field is not None and is_nan(a, field) and is_nan(b, field):
                continue
        elif any(is_nan(a, w) and is_nan(b, w) for w in range(off - 7, off + 1)):
            continue
        what = 'byte'
        if runs is not None and field_of(runs, starts, off) is not None:
            field = field_of(runs, starts, off)
            what = 'real64 at %d (%r vs %r)' % (field, struct.unpack_from('<d', a, field)[0],
                                                struct.unpack_from('<d', b, field)[0])
        return 'first difference at byte %d: %s' % (off, what)
    return None


def main(argv):
    if len(argv) < 3:
        sys.stderr.write('usage: compare.py FILE_A FILE_B [LAYOUT]\n')
        return 2
    a = open(argv[1], 'rb').read()
    b = open(argv[2], 'rb').read()
    runs = None
    if len(argv) > 3:
        runs = [tuple(int(x) for x in line.split()) for line in open(argv[3]) if line.strip()]
    msg = compare(a, b, runs)
    if msg is None:
        return 0
    print(msg)
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
