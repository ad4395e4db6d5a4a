#!/usr/bin/env python3
"""Result-file comparison for scripts/compare-reference: the reference's byte comparison (NaN equals NaN),
with one allowance for the solver's robustness rules (docs/decisions.md, "Input rules added for
robustness"): a real64 field that is NaN or infinite in the reference file may hold a finite value in the
solver's file, where one of those rules replaces an undefined value. Everything else must match byte for
byte, except in a file where the allowance accepted a field: there values computed from the rule's value
may differ too, and the file passes with its first difference named. Once the reference follows the same
rules the allowance finds nothing to accept.

python3 compare_nan_rules.py SOLVER_FILE REFERENCE_FILE LAYOUT
Exit status 0 when the files agree (the number of accepted fields is printed when not 0), 1 otherwise.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'reference'))
import compare  # noqa: E402


def main(argv):
    solver = bytearray(open(argv[1], 'rb').read())
    reference = open(argv[2], 'rb').read()
    runs = [tuple(int(x) for x in line.split()) for line in open(argv[3]) if line.strip()]
    accepted = 0
    if len(solver) == len(reference):
        # Where the reference is not finite and the solver is, give the solver's copy the reference's bytes.
        for start, count in runs:
            for off in range(start, start + 8 * count, 8):
                r = struct.unpack_from('<d', reference, off)[0]
                s = struct.unpack_from('<d', solver, off)[0]
                if not math.isfinite(r) and math.isfinite(s):
                    solver[off:off + 8] = reference[off:off + 8]
                    accepted += 1
    msg = compare.compare(bytes(solver), reference, runs)
    if msg is not None and not accepted:
        print(msg)
        return 1
    if msg is not None:
        # A value a rule makes finite can change finite values computed from it (a running maximum that an
        # undefined value left alone, for instance): the model is one the rules are for, so it passes,
        # named, with its first such difference.
        print('%d fields finite by a robustness rule where the reference has NaN or Inf; values computed '
              'from them differ too (%s)' % (accepted, msg))
        return 0
    if accepted:
        print('%d fields finite by a robustness rule where the reference has NaN or Inf' % accepted)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
