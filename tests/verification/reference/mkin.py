"""Writer of binary input files (record framing of the input format) from a
plain Python dict model. Used for hand-made and random test inputs."""

import struct


class W:
    def __init__(self):
        self.out = []

    def rec(self, fmt, *vals):
        body = struct.pack('<' + fmt, *vals)
        self.out.append(struct.pack('<i', len(body)) + body + struct.pack('<i', len(body)))

    def text(self, s, n):
        b = s.encode('latin-1')[:n].ljust(n, b' ')
        self.out.append(struct.pack('<i', n) + b + struct.pack('<i', n))

    def ints(self, lst):
        self.rec('%di' % len(lst), *lst)

    def data(self):
        return b''.join(self.out)


def build(m):
    """m: dict with keys nodes [(x,y)], edges [(a,b)], embs [dict(edges, mat, id)],
    points [x], layers [dict(edges, mat, imp, kind, id)], loads, stages, materials,
    improvements, curves, options, water, constants, calc_options, traffic."""
    w = W()
    w.text('HEAD', 9)
    body = struct.pack('<i', 0) + b'     '
    w.out.append(struct.pack('<i', len(body)) + body + struct.pack('<i', len(body)))
    body = m.get('base', 'result').encode().ljust(256, b' ') + struct.pack('<3i', 0, 0, 0)
    w.out.append(struct.pack('<i', len(body)) + body + struct.pack('<i', len(body)))
    # 1
    w.rec('i', 1); w.text('NODE', 9); w.rec('i', 0)
    w.rec('i', len(m['nodes']))
    for k, (x, y) in enumerate(m['nodes'], 1):
        w.rec('idd', k, x, y)
    # 2
    w.rec('i', 2); w.text('ELEMENT', 9); w.rec('i', 0)
    w.rec('3i', len(m['embs']), len(m['points']), len(m['layers']))
    for k, e in enumerate(m['embs'], 1):
        w.ints([k, e.get('id', k), len(e['edges'])] + list(e['edges']) + [e['mat']])
    w.rec('i', 0)
    for k, x in enumerate(m['points'], 1):
        w.rec('iid', k, 100 + k, x)
    w.rec('i', 0)
    for k, l in enumerate(m['layers'], 1):
        w.ints([k, l.get('id', k), len(l['edges'])] + list(l['edges']) +
               [l['mat'], l.get('imp', 0), l.get('kind', 0)])
    w.rec('i', 0)
    w.rec('i', len(m['edges']))
    for k, (a, b) in enumerate(m['edges'], 1):
        w.rec('3i', k, a, b)
    # 3
    ld = m.get('loads', {})
    w.rec('i', 3); w.text('LOAD', 9)
    pl = ld.get('point', [])
    w.rec('i', len(pl))
    for k, (x, z, y, v) in enumerate(pl, 1):
        w.rec('i4d', k, x, z, y, v)
    ll = ld.get('line', [])
    w.rec('i', len(ll))
    for k, (x, z, v) in enumerate(ll, 1):
        w.rec('i3d', k, x, z, v)
    sl = ld.get('strip', [])
    w.rec('i', len(sl))
    for k, (x1, z1, q1, x2, z2, q2) in enumerate(sl, 1):
        w.rec('i6d', k, x1, z1, q1, x2, z2, q2)
    rl = ld.get('rect', [])
    w.rec('i', len(rl))
    for k, g in enumerate(rl, 1):
        w.rec('i6d', k, *g)
    # 4
    w.rec('i', 4); w.text('STAGE', 9); w.rec('i', 0)
    st = m['stages']
    w.rec('i', len(st))
    for k, s in enumerate(st, 1):
        w.rec('iiddi', k, s.get('id', k), s['t1'], s['t2'], s['code'])
        w.rec('d', s.get('target', 0.0))
        for key in ('embs', 'pl', 'll', 'sl', 'rl', 'layers'):
            lst = s.get(key, [])
            w.rec('i', len(lst))
            if lst:
                w.ints(lst)
    w.rec('i', 0)
    for k, s in enumerate(st, 1):
        reps = s.get('reps', [])
        w.rec('2i', k, len(reps))
        for (layer, newmat, geom) in reps:
            w.rec('5i', layer, 0, newmat, geom, 1)
    # 5
    w.rec('i', 5); w.text('MATERIAL', 9); w.rec('i', 0)
    w.rec('i', len(m['materials']))
    for k, mt in enumerate(m['materials'], 1):
        # mt: dict gt, gs and optionally every other field of the material record
        body = struct.pack('<4i', k, mt.get('id', k), mt.get('type', 1), mt.get('method', 1))
        body += struct.pack('<5d', mt.get('cc', 0.5), mt.get('cr', 0.05), mt.get('n', 0.0),
                            mt.get('pc', 0.0), mt.get('ocr', 1.0))
        body += struct.pack('<4i', mt.get('drain', 1), mt.get('ca', 0), mt.get('cb', 0),
                            mt.get('cc_curve', 0))
        body += struct.pack('<10d', mt.get('cs', 0.0), mt.get('r13', 0.0), mt.get('calpha', 0.0),
                            mt.get('tratio', 0.0), mt.get('r16', 0.0), mt.get('r17', 0.0),
                            mt['gt'], mt['gs'], mt.get('cu0', 0.0), mt.get('phi0', 0.0))
        w.out.append(struct.pack('<i', len(body)) + body + struct.pack('<i', len(body)))
    # 6
    w.rec('i', 6); w.text('IMPROVE', 9); w.rec('i', 0)
    imps = m.get('improvements', [])
    w.rec('i', len(imps))
    for k, im in enumerate(imps, 1):
        w.rec('6i6d', k, im.get('id', 500 + k), im.get('kind', 1), im.get('method', 1),
              im.get('flag', 0), im.get('pattern', 1), im.get('s', 1.2), im.get('dw', 0.05),
              im.get('kw', 0.1), im.get('ratio', 1.0), im.get('ds', 0.0), im.get('khks', 0.0))
    w.rec('i', 0)
    for k, im in enumerate(imps, 1):
        # extra: stress concentration etc. of kind 3 (5 values), kind 6 (4), second spacing (1)
        w.rec('i10d', k, *im.get('extra', [0.0] * 10))
    # 7
    w.rec('i', 7); w.text('CURVE', 9); w.rec('i', 0)
    cv = m.get('curves', {})
    for key in ('a', 'b', 'c'):
        cs = cv.get(key, [])
        w.rec('i', len(cs))
        if cs:
            w.ints([len(c) for c in cs])
            for c in cs:
                for q, (x, y) in enumerate(c, 1):
                    w.rec('idd', q, x, y)
    # 8
    op = m['options']
    w.rec('i', 8); w.text('OPTION', 9); w.rec('i', 0)
    w.text(m.get('title', 'model'), 100)
    w.rec('3i', op.get('pon', 1), op.get('eon', 1), op.get('traffic', 0))
    w.rec('ididdii', op.get('method', 3), op.get('duration', 100.0), op.get('control', 1),
          0.0, 0.0, op.get('depthref', 0), op.get('rule', 1))
    # 9
    w.rec('i', 9); w.text('WATER', 9); w.rec('i', 0)
    wt = m.get('water', [])
    w.rec('i', len(wt))
    for (x, y) in wt:
        w.rec('dd', x, y)
    # 10
    w.rec('i', 10); w.text('CONSTANT', 9); w.rec('i', 0)
    c = m.get('constants', {})
    w.rec('did', 0.0, 0, c.get('gw', 9.81))
    w.rec('3i', c.get('ua', 1), c.get('ub', 2), c.get('tu', 4))
    w.rec('i', 0)
    w.ints(m.get('calc_options', [0, 1, 0, 0, 0, 0, 0, 0, 0]))
    if op.get('traffic', 0) == 1:
        kind = m.get('traffic_kind', 1)
        w.rec('i', 0)
        w.rec('i', kind)
        if kind == 1:
            w.rec('4d', *([1.0] * 4)); w.rec('10d', *([2.0] * 10)); w.rec('5d', *([3.0] * 5))
        elif kind == 2:
            w.rec('4d', *([1.0] * 4)); w.rec('11d', *([2.0] * 11)); w.rec('5d', *([3.0] * 5))
        elif kind == 3:
            w.rec('6d', *([1.0] * 6))
    # 11
    w.rec('i', 11); w.text('END', 9)
    w.text(m.get('marker', ''), 9)
    return w.data()
