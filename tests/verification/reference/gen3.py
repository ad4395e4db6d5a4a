"""Random consolidation models for comparison runs: python3 gen3.py SEED OUT.in [METHOD]

Layered clay and sand ground under an embankment built in lifts, with vertical drains, zoned drains and
sand or gravel compaction piles, surcharges, removal stages (two removals after one loading stage among
them) and the calculation options the consolidation analysis reads. METHOD (1 or 2) is the
consolidation method; without it the seed chooses.

Kept out on purpose: consolidating clays draining with code 0 (an undrained clay has no drainage path),
stages without a construction period (every stage ends after it starts) and a removal before any
loading. The stage plan itself keeps each stage at or after the end of the previous one and changes a
layer's material at most once; changing_ground adds the rest (below).

Stage re-timing and strength (stage_features, drawn from a stream of their own so that the rest of a
model stays what the seed gave before): target degrees on some stages (reachable, high, 100 % and
beyond reach, or summing below 1 %), a control point that exists, is 0 or lies past the last point,
overlapping input times where a target at an existing control point re-times them (the later stage
is pushed back to the end of the earlier one), pile patterns other than square and triangular on sets
without composite strength (and, rarely, on one with it: an input error, no result file), composite
mode more often when a composite-strength pile set exists, and layer kinds other than 0 and 1.

Changing ground (changing_ground, a third stream of its own): on some models a layer whose material
changes twice (emptied by material 0, or given a clay that does not consolidate, or any other material,
then given back its own or another one), with the element analysis on; and on some models without stage
targets a stage that starts while the one before is still being placed, at its start or end, or before
it.
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkin

SECONDS = {1: 1.0, 2: 60.0, 3: 3600.0, 4: 86400.0, 5: 31536000.0}


def curves(R, per_day):
    """Curve sets: A e-log p, B mv, C coefficient of consolidation (rates in the model's time unit)."""
    out = {'a': [], 'b': [], 'c': []}
    for _ in range(R.randint(1, 4)):
        n = R.choice([1, 2, 3, 4, 5])
        xs = sorted(set(round(R.uniform(2.0, 600.0), R.choice([0, 1, 3])) for _ in range(n)))
        e = R.uniform(1.5, 3.0)
        pts = []
        for x in xs:
            pts.append((x, e))
            e -= R.uniform(0.05, 0.25)
        out['a'].append(pts)
    for _ in range(R.randint(1, 3)):
        n = R.choice([1, 2, 3, 4])
        xs = sorted(set(R.uniform(2.0, 600.0) for _ in range(n)))
        mv = R.uniform(2e-3, 2e-2)
        pts = []
        for x in xs:
            pts.append((x, mv))
            mv *= R.uniform(0.2, 0.9)
        out['b'].append(pts)
    for _ in range(R.randint(1, 3)):
        n = R.choice([1, 2, 3, 4])
        xs = sorted(set(R.uniform(2.0, 600.0) for _ in range(n)))
        cv = R.uniform(0.005, 0.15)
        pts = []
        for x in xs:
            pts.append((x, cv * per_day))
            cv *= R.uniform(0.5, 1.3)
        out['c'].append(pts)
    return out


def material(R, cvs, per_day, soil):
    gt = R.uniform(15.0, 19.0)
    mt = {'gt': gt, 'gs': gt + R.uniform(0.5, 2.0), 'type': soil, 'id': R.randint(1, 99),
          'cu0': R.uniform(5, 30), 'phi0': R.uniform(0, 35), 'r13': R.uniform(0.2, 0.4),
          'r16': R.uniform(1e-5, 1e-3) * per_day}
    if soil == 1:
        mt['method'] = R.choice([1, 1, 2, 2, 3, 3, 0])
        mt['cc'] = R.uniform(0.2, 1.2)
        mt['cr'] = mt['cc'] * R.uniform(0.05, 0.2)
        mt['cs'] = mt['cc'] * R.uniform(0.05, 0.2)
        mt['n'] = R.choice([0.0, R.uniform(0, 8), 2.0, 4.0])
        mt['pc'] = R.choice([0.0, 0.0, R.uniform(10.0, 150.0)])
        mt['ocr'] = R.choice([1.0, R.uniform(1.0, 2.5)])
        mt['drain'] = R.choice([1, 2]) if mt['method'] != 0 else R.choice([0, 1, 2])
        mt['r17'] = R.uniform(1e-4, 1e-3) * per_day
    else:
        mt['method'] = R.choice([1, 1, 2, 2, 2, 0, 3])
        mt['n'] = R.choice([R.uniform(3, 45), 10.0, 30.0, 50.0])
        if mt['method'] == 1 and R.random() < 0.15:
            mt['n'] = 0.0                    # prints CHECK N VALUE; the settlement is not finite
        mt['drain'] = 0
        mt['r17'] = R.uniform(1e-2, 1.0) * per_day
    mt['ca'] = R.choice([0] + list(range(1, len(cvs['a']) + 1)) * 3)
    mt['cb'] = R.choice([0] + list(range(1, len(cvs['b']) + 1)) * 3)
    mt['cc_curve'] = R.choice([0] + list(range(1, len(cvs['c']) + 1)) * 4)
    if R.random() < 0.6:
        mt['calpha'] = R.uniform(0.001, 0.03)
        mt['tratio'] = R.choice([0.0, R.uniform(1.5, 20.0), 10.0])
    return mt


def improvement(R, per_day):
    kind = R.choice([1, 1, 4, 3, 6, 2])
    pile = kind in (3, 6)
    dw = R.uniform(0.4, 0.8) if pile else R.choice([0.05, R.uniform(0.03, 0.4)])
    s = dw * R.uniform(2.0, 4.0) if pile else R.uniform(0.8, 2.5)
    im = {'kind': kind, 'method': R.choice([1, 2, 2, 3, 4, 4, 0]) if R.random() < 0.95 else 0,
          'flag': R.randint(0, 3), 'pattern': R.choice([1, 2]), 's': s, 'dw': dw,
          'kw': R.uniform(10.0, 1000.0) * per_day, 'ratio': R.uniform(0.3, 1.2),
          'ds': dw * R.uniform(1.5, 4.0), 'khks': R.uniform(1.5, 5.0), 'id': R.randint(1, 99)}
    if im['method'] == 0 and R.random() < 0.7:
        im['method'] = 1
    extra = [R.uniform(2.0, 6.0), R.uniform(25.0, 40.0), 0.0, 0.0, R.choice([0.0, 1.0]),
             R.uniform(2.0, 6.0), R.uniform(30.0, 45.0), 0.0, 0.0,
             s * R.uniform(1.1, 2.0) if kind == 4 or R.random() < 0.3 else 0.0]
    im['extra'] = extra
    return im


def gen3(seed, method=None):
    R = random.Random(seed * 104729 + 7)
    if method is None:
        method = R.choice([1, 2])
    tu = R.choice([4, 4, 4, 4, 3, 5])
    per_day = SECONDS[tu] / 86400.0          # a rate per day in the model's time unit
    W = R.choice([30.0, 40.0, 50.0])
    # embankment footprint and the surface nodes
    xa = -R.uniform(8.0, 20.0)
    xb = R.uniform(8.0, 20.0)
    xs = sorted(set([-W, xa, xb, W] + [round(R.uniform(-W + 1, W - 1), 2)
                                       for _ in range(R.randint(0, 2))]))
    n = len(xs)
    nodes = []
    node_id = {}

    def node(x, y):
        nodes.append((x, y))
        return len(nodes)
    edges = []
    edge_id = {}

    def edge(a, b):
        key = (min(a, b), max(a, b))
        if key not in edge_id:
            edges.append((a, b) if R.random() < 0.5 else (b, a))
            edge_id[key] = len(edges)
        return edge_id[key]
    nlay = R.randint(2, 5)
    ys = [[0.0] * n]
    for _ in range(nlay):
        t = R.uniform(1.0, 6.0)
        slope = R.choice([0.0, 0.0, R.uniform(-0.03, 0.03)])
        ys.append([y - t - slope * (x + W) for y, x in zip(ys[-1], xs)])
    for k in range(nlay + 1):
        for i in range(n):
            node_id[(k, i)] = node(xs[i], ys[k][i])
    cvs = curves(R, per_day)
    nmat = R.randint(3, 6)
    mats = [material(R, cvs, per_day, R.choice([1, 1, 1, 2])) for _ in range(nmat)]
    clays = [k for k, mt in enumerate(mats, 1) if mt['type'] == 1]
    sands = [k for k, mt in enumerate(mats, 1) if mt['type'] == 2]
    imps = [improvement(R, per_day) for _ in range(R.choice([0, 1, 1, 2, 3]))]
    layers = []
    for k in range(nlay):
        cuts = [0, n - 1]
        if n > 2 and R.random() < 0.3:
            cuts.insert(1, R.randint(1, n - 2))
        for b in range(len(cuts) - 1):
            c0, c1 = cuts[b], cuts[b + 1]
            el = [edge(node_id[(k, i)], node_id[(k, i + 1)]) for i in range(c0, c1)]
            el.append(edge(node_id[(k, c1)], node_id[(k + 1, c1)]))
            el += [edge(node_id[(k + 1, i)], node_id[(k + 1, i - 1)]) for i in range(c1, c0, -1)]
            el.append(edge(node_id[(k + 1, c0)], node_id[(k, c0)]))
            if R.random() < 0.3:
                R.shuffle(el)
            pool = clays if (R.random() < 0.7 and clays) or not sands else sands
            mat = R.choice(pool)
            imp = R.randint(1, len(imps)) if imps and R.random() < 0.5 else 0
            layers.append({'edges': el, 'mat': mat, 'imp': imp, 'kind': R.randint(0, 1),
                           'id': R.randint(1, 999)})
    # embankment lifts on the surface between xa and xb
    ia, ib = xs.index(xa), xs.index(xb)
    nlift = R.randint(1, 4)
    lifts = [R.uniform(0.8, 2.5) for _ in range(nlift)]
    # side slope kept so that the top of the last lift stays at least 2 m wide
    side = min(R.uniform(1.0, 2.0), (xb - xa - 2.0) / (2.0 * sum(lifts)))
    embs = []
    base = [node_id[(0, i)] for i in range(ia, ib + 1)]
    h = 0.0
    for dh in lifts:
        h += dh
        left = node(xa + side * h, h)
        right = node(xb - side * h, h)
        el = [edge(base[i], base[i + 1]) for i in range(len(base) - 1)]
        el += [edge(base[-1], right), edge(right, left), edge(left, base[0])]
        if R.random() < 0.3:
            R.shuffle(el)
        embs.append({'edges': el, 'mat': R.randint(1, nmat), 'id': R.randint(1, 99)})
        base = [left, right]
    # calculation points under and beside the embankment, off the node lines
    pts = []
    for _ in range(R.randint(1, 4)):
        x = R.choice([R.uniform(xa, xb), R.uniform(xa, xb), R.uniform(-W + 0.5, W - 0.5)])
        if x in xs:
            x += 0.37
        pts.append(x)
    loads = {'point': [], 'line': [], 'strip': [], 'rect': []}
    if R.random() < 0.5:
        x1 = R.uniform(xa, 0.0)
        q = -R.uniform(5.0, 30.0)
        loads['strip'].append((x1, 0.0, q, x1 + R.uniform(3.0, 15.0), 0.0, q))
    if R.random() < 0.2:
        loads['line'].append((R.uniform(xa, xb), 0.0, -R.uniform(5.0, 40.0)))
    surcharges = [('sl', 1)] * len(loads['strip']) + [('ll', 1)] * len(loads['line'])
    stages = plan_stages(R, nlift, surcharges, layers, nmat)
    duration, stages = timing(R, stages)
    eon = R.choice([1, 1, 0])
    co = [R.choice([0, 1, 2, 2]), R.choice([1, 1, 2, 3]), R.choice([0, 1]), R.choice([0, 0, 1]),
          R.choice([0, 1]), 0, R.choice([0, 1]), R.choice([2, 4, 6, 8]), R.choice([15, 20, 30, 50])]
    water = R.choice([[], [(-W, -R.uniform(0.3, 3.0))],
                      [(-W, -R.uniform(0.3, 3.0)), (W, -R.uniform(0.3, 3.0))]])
    m = {'base': 'r%d' % seed, 'title': 'gen3', 'nodes': nodes, 'edges': edges, 'layers': layers,
         'embs': embs, 'points': pts, 'materials': mats, 'improvements': imps, 'stages': stages,
         'options': {'pon': R.choice([1, 1, 1, 1, 0]), 'eon': eon, 'traffic': 0, 'method': method,
                     'duration': duration, 'depthref': R.choice([0, 0, 1]), 'rule': R.choice([1, 2])},
         'water': water, 'curves': cvs, 'calc_options': co, 'loads': loads,
         'constants': {'gw': R.choice([9.81, 10.0]), 'tu': tu, 'ua': 1, 'ub': 2}}
    stage_features(random.Random(seed * 7919 + 3), m)
    changing_ground(random.Random(seed * 6271 + 11), m)
    return m


def changing_ground(R, m):
    """A layer whose material changes twice, and stages that overlap (model m, in place)."""
    stages = m['stages']
    mats = m['materials']
    layers = m['layers']
    if len(stages) >= 2 and R.random() < 0.3:
        lay = R.randint(1, len(layers))
        base = layers[lay - 1]['mat']
        how = R.random()
        if how < 0.3:
            first = 0                        # emptied, then filled again
        elif how < 0.7:
            # a clay that does not consolidate: no settlement method, or N above the clay limit
            mt = dict(R.choice(mats))
            mt['type'] = 1
            if R.random() < 0.5:
                mt['method'] = 0
            else:
                mt['method'] = R.choice([1, 2, 3])
                mt['n'] = m['calc_options'][7] + R.uniform(0.5, 20.0)
                mt['drain'] = R.choice([1, 2])
            mats.append(mt)
            first = len(mats)
        else:
            first = R.randint(1, len(mats))  # any other material, sand among them
        back = base if R.random() < 0.7 else R.randint(1, len(mats))
        a = R.randrange(len(stages) - 1)
        b = R.randrange(a + 1, len(stages))
        for k, new in ((a, first), (b, back)):
            reps = [rep for rep in stages[k].get('reps', []) if rep[0] != lay]
            stages[k]['reps'] = [(lay, new, 1)] + reps
        m['options']['eon'] = 1
    if len(stages) >= 2 and not any(st.get('target', 0.0) for st in stages) and R.random() < 0.35:
        # stage k + 1 starts while stage k is being placed, at its start or end, or before it
        for _ in range(R.choice([1, 1, 2])):
            k = R.randrange(len(stages) - 1)
            a, b = stages[k], stages[k + 1]
            ts, te = int(a['t1']), int(a['t2'])
            where = R.random()
            if where < 0.4 and te - ts >= 2:
                start = R.randint(ts + 1, te - 1)
            elif where < 0.55:
                start = ts
            elif where < 0.7:
                start = te
            else:
                start = max(0, ts - R.randint(1, 20))
            period = max(1, int(b['t2']) - int(b['t1']))
            b['t1'] = start + R.choice([0.0, 0.0, R.uniform(0.0, 0.9)])
            b['t2'] = start + period + R.choice([0.0, R.uniform(0.0, 0.9)])


def stage_features(R, m):
    """Stage targets, control point and the strength-related choices of the model m (in place)."""
    stages = m['stages']
    P = len(m['points'])
    opts = m['options']
    targets = R.random() < 0.55
    if targets:
        for st in stages:
            if R.random() < 0.6:
                st['target'] = R.choice([R.uniform(20.0, 80.0), R.uniform(85.0, 99.5), 50.0, 100.0,
                                         150.0])
        if not any(st.get('target', 0.0) for st in stages):
            stages[R.randrange(len(stages))]['target'] = R.uniform(30.0, 90.0)
        if R.random() < 0.08:
            # below 1 % in all: no re-timing; a tiny target counts as none
            for st in stages:
                st['target'] = R.choice([0.0, 0.3, 1e-9])
    c = R.random()
    if c < 0.7:
        control = R.randint(1, P)
    elif c < 0.85:
        control = 0
    else:
        control = P + R.randint(1, 3)
    opts['control'] = control
    if targets and 1 <= control <= P and len(stages) >= 2 and R.random() < 0.35:
        # input stage k + 1 starting before stage k ends
        k = R.randrange(len(stages) - 1)
        a, b = stages[k], stages[k + 1]
        start = max(a['t1'], a['t2'] - R.uniform(1.0, 15.0))
        b['t1'] = start
        b['t2'] = max(b['t2'], start + R.uniform(0.0, 30.0))
    if targets and R.random() < 0.5:
        opts['eon'] = 1
    flagged = False
    for im in m['improvements']:
        pile = im['kind'] in (3, 6)
        if pile and im['extra'][4] == 1.0:
            flagged = True
            if R.random() < 0.03:
                im['pattern'] = R.choice([0, 3])
        elif R.random() < 0.25:
            im['pattern'] = R.choice([0, 3])
    if flagged and R.random() < 0.5:
        m['calc_options'][3] = 1
    for lay in m['layers']:
        if R.random() < 0.05:
            lay['kind'] = R.choice([2, -1])


def plan_stages(R, nlift, surcharges, layers, nmat):
    """Stage list: the lifts in order, surcharges on and off, waiting stages, removals of lifts."""
    stages = []
    placed = []
    replaced = set()
    removed_layers = set()
    surcharge = list(surcharges)
    for lift in range(1, nlift + 1):
        st = {'code': R.choice([1, 1, 1, 2]), 'embs': [lift]}
        if surcharge and R.random() < 0.4:
            kind, k = surcharge.pop()
            st[kind] = [k]
            placed.append((kind, k))
        if R.random() < 0.25:
            lay = R.randint(1, len(layers))
            if lay not in replaced and lay not in removed_layers:
                replaced.add(lay)
                st['reps'] = [(lay, R.randint(1, nmat), 1)]
                if R.random() < 0.5:
                    st['layers'] = [lay]
        stages.append(st)
        if R.random() < 0.2:
            stages.append({'code': 0})
        if lift < nlift and R.random() < 0.25:
            # an intermediate unloading of the lift just placed
            stages.append({'code': R.choice([-1, -2]), 'embs': [lift]})
            stages.append({'code': 1, 'embs': [lift]})
    tail = R.random()
    if tail < 0.35 and nlift >= 2:
        # two removals after the same loading stage: top lift, then the one below
        stages.append({'code': -1, 'embs': [nlift]})
        stages.append({'code': R.choice([-1, -2]), 'embs': [nlift - 1]})
        if nlift > 2 and R.random() < 0.3:
            stages.append({'code': -1, 'embs': list(range(1, nlift - 1))})
    elif tail < 0.6:
        st = {'code': -1, 'embs': [nlift]}
        if placed:
            kind, k = placed[0]
            st[kind] = [k]
        stages.append(st)
    elif tail < 0.7:
        # excavation of the top layer
        top = [k for k in range(1, len(layers) + 1) if k not in replaced][:1]
        if top:
            stages.append({'code': -1, 'layers': top})
    if R.random() < 0.2:
        stages.append({'code': 1, 'embs': [nlift]})
    return stages


def timing(R, stages):
    """Whole-day start and end of every stage (fractions in the file are cut off); the next stage
    starts at or after the end of the previous one."""
    t = R.choice([0, 0, R.randint(1, 20)])
    for st in stages:
        ts = t
        te = ts + R.randint(1, 40)
        st['t1'] = ts + R.choice([0.0, 0.0, R.uniform(0.0, 0.9)])
        st['t2'] = te + R.choice([0.0, R.uniform(0.0, 0.9)])
        st['id'] = R.randint(1, 50)
        t = te + R.choice([0, R.randint(0, 60), R.randint(10, 120)])
    last_start = int(stages[-1]['t1'])
    duration = R.choice([float(R.randint(50, 600)), R.uniform(50.0, 600.0)])
    if R.random() < 0.8:
        duration = max(duration, float(last_start + R.randint(5, 200)))
    return min(duration, 600.9), stages


if __name__ == '__main__':
    seed = int(sys.argv[1])
    method = int(sys.argv[3]) if len(sys.argv) > 3 else None
    open(sys.argv[2], 'wb').write(mkin.build(gen3(seed, method)))
