"""Random model generator for comparison runs: python3 gen.py SEED OUT.in"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkin


def gen(seed):
    R = random.Random(seed)
    W = R.choice([20.0, 30.0, 50.0])
    ncol = R.randint(2, 6)
    xs = sorted(set([-W, W] + [R.choice([round(R.uniform(-W, W) * 2) / 2, R.uniform(-W, W)])
                             for _ in range(ncol - 1)]))
    n = len(xs)
    nrow = R.randint(1, 3)
    nodes = []
    node_id = {}

    def node(x, y):
        nodes.append((x, y))
        return len(nodes)
    ys = []
    base = [R.choice([0.0, R.uniform(-1, 1)]) for _ in range(n)]
    if R.random() < 0.5:
        base = [0.0] * n
    ys.append(base)
    for k in range(nrow):
        ys.append([y - R.choice([R.uniform(1, 6), 2.0, 5.0]) for y in ys[-1]])
    for k in range(nrow + 1):
        for i in range(n):
            node_id[(k, i)] = node(xs[i], ys[k][i])
    edges = []
    edge_id = {}

    def edge(a, b):
        key = (min(a, b), max(a, b))
        if key in edge_id:
            return edge_id[key]
        if R.random() < 0.5:
            edges.append((a, b))
        else:
            edges.append((b, a))
        edge_id[key] = len(edges)
        return len(edges)
    layers = []
    nmat = R.randint(2, 4)
    for k in range(nrow):
        cuts = [0, n - 1]
        if n > 2 and R.random() < 0.5:
            cuts.insert(1, R.randint(1, n - 2))
        for b in range(len(cuts) - 1):
            c0, c1 = cuts[b], cuts[b + 1]
            el = []
            for i in range(c0, c1):
                el.append(edge(node_id[(k, i)], node_id[(k, i + 1)]))
            el.append(edge(node_id[(k, c1)], node_id[(k + 1, c1)]))
            for i in range(c1, c0, -1):
                el.append(edge(node_id[(k + 1, i)], node_id[(k + 1, i - 1)]))
            el.append(edge(node_id[(k + 1, c0)], node_id[(k, c0)]))
            if R.random() < 0.4:
                R.shuffle(el)
            elif R.random() < 0.5:
                r = R.randint(0, len(el) - 1)
                el = el[r:] + el[:r]
            layers.append({'edges': el, 'mat': R.randint(1, nmat), 'imp': 0,
                           'kind': R.randint(0, 1), 'id': R.randint(1, 999)})
    # embankments on the surface
    embs = []
    emb_x = []
    ne = R.randint(0, 2)
    if ne >= 1 and n >= 2:
        a = R.randint(0, n - 2)
        b = R.randint(a + 1, n - 1)
        xa, xb = xs[a], xs[b]
        ya, yb = ys[0][a], ys[0][b]
        vertical = R.random() < 0.25
        h = R.choice([2.0, R.uniform(1, 4)])
        if vertical:
            t1 = node(xa, ya + h)
            t2 = node(xb, yb + h)
            tops = [t1, t2]
        else:
            s = (xb - xa) * R.uniform(0.05, 0.3)
            t1 = node(xa + s, max(ya, yb) + h)
            tops = [t1]
            if R.random() < 0.5:
                tops.append(node((xa + xb) / 2 + R.uniform(-1, 1), max(ya, yb) + h + R.uniform(-0.5, 0.5)))
            tops.append(node(xb - s, max(ya, yb) + h))
        el = [edge(node_id[(0, i)], node_id[(0, i + 1)]) for i in range(a, b)]
        el.append(edge(node_id[(0, b)], tops[-1]))
        for i in range(len(tops) - 1, 0, -1):
            el.append(edge(tops[i], tops[i - 1]))
        el.append(edge(tops[0], node_id[(0, a)]))
        if R.random() < 0.4:
            R.shuffle(el)
        embs.append({'edges': el, 'mat': R.randint(1, nmat), 'id': R.randint(1, 99)})
        emb_x += [nodes[t - 1][0] for t in tops] + [xa, xb]
        if ne == 2 and len(tops) >= 2:
            h2 = R.uniform(1, 3)
            x0, y0 = nodes[tops[0] - 1]
            x1, y1 = nodes[tops[-1] - 1]
            if x1 - x0 > 0.5:
                s = (x1 - x0) * R.uniform(0.05, 0.3)
                u1 = node(x0 + s, max(y0, y1) + h2)
                u2 = node(x1 - s, max(y0, y1) + h2)
                el2 = [edge(tops[i], tops[i + 1]) for i in range(len(tops) - 1)]
                el2 += [edge(tops[-1], u2), edge(u2, u1), edge(u1, tops[0])]
                if R.random() < 0.4:
                    R.shuffle(el2)
                embs.append({'edges': el2, 'mat': R.randint(1, nmat), 'id': R.randint(1, 99)})
                emb_x += [x0 + s, x1 - s]
    # calculation points
    pts = []
    for _ in range(R.randint(1, 4)):
        c = R.random()
        if c < 0.3:
            pts.append(R.choice(xs))
        elif c < 0.45 and emb_x:
            pts.append(R.choice(emb_x))
        elif c < 0.5:
            pts.append(R.uniform(-1.5 * W, 1.5 * W))
        else:
            pts.append(R.choice([round(R.uniform(-W, W)), R.uniform(-W, W)]))
    # loads
    zs = [0.0] + [ys[k][0] for k in range(nrow + 1)] + [R.uniform(-3, 1)]

    def px():
        return R.choice(pts + [R.uniform(-W, W)])
    loads = {
        'point': [(px(), R.choice(zs), R.choice([0.0, R.uniform(-5, 5)]), R.uniform(-200, 50))
                  for _ in range(R.randint(0, 2))],
        'line': [(px(), R.choice(zs), R.uniform(-50, 10)) for _ in range(R.randint(0, 2))],
        'strip': [],
        'rect': [],
    }
    for _ in range(R.randint(0, 2)):
        x1 = px()
        x2 = x1 + R.choice([R.uniform(1, 20), 0.0 if R.random() < 0.1 else 5.0])
        if R.random() < 0.3:
            x1, x2 = px() - 5, px()
        loads['strip'].append((x1, R.choice(zs), R.uniform(-30, 5), x2, R.choice(zs), R.uniform(-30, 5)))
    for _ in range(R.randint(0, 2)):
        x0 = R.choice([px(), px() - R.uniform(0, 10)])
        y0 = R.choice([0.0, -5.0, R.uniform(-10, 5), 2.0, -12.0])
        loads['rect'].append((x0, R.choice(zs), y0, R.choice([R.uniform(1, 15), 10.0]),
                              R.choice([R.uniform(1, 15), 10.0, 5.0]), R.uniform(-30, 5)))
    # stages
    ns = R.randint(1, 5)
    stages = []
    L = len(layers)
    E = len(embs)
    for s in range(ns):
        st = {'t1': R.choice([s * 30.0, s * 30.0 + 0.7, -1.5]), 't2': s * 30.0 + R.uniform(0, 29),
              'code': R.choice([1, 1, 1, 2, 0, -1, -1, -2]), 'id': R.randint(1, 50)}
        if E:
            st['embs'] = R.sample(range(1, E + 1), R.randint(0, E))
        for key, lk in (('pl', 'point'), ('ll', 'line'), ('sl', 'strip'), ('rl', 'rect')):
            nl = len(loads[lk])
            if nl:
                st[key] = R.sample(range(1, nl + 1), R.randint(0, nl))
        if R.random() < 0.5:
            st['layers'] = R.sample(range(1, L + 1), R.randint(0, L))
        reps = []
        if R.random() < 0.4:
            for _ in range(R.randint(1, L)):
                geom = R.choice([0, 1, 1]) if E else 1
                lay = R.randint(1, min(L, E)) if geom == 0 else R.randint(1, L)
                reps.append((lay, R.randint(0, nmat), geom))
        st['reps'] = reps
        stages.append(st)
    mats = []
    for _ in range(nmat):
        gt = R.choice([16.0, 18.0, R.uniform(14, 21)])
        mats.append({'gt': gt, 'gs': gt + R.choice([1.0, R.uniform(-1, 3)]),
                     'cu0': R.uniform(0, 30), 'phi0': R.uniform(0, 35),
                     'r16': R.uniform(0, 1), 'r17': R.uniform(0, 1), 'id': R.randint(1, 99)})
    imps = [{'id': R.randint(1, 99)} for _ in range(R.randint(0, 2))]
    if imps:
        for l in layers:
            if R.random() < 0.3:
                l['imp'] = R.randint(1, len(imps))
    wc = R.choice([0, 1, 2, 2, 3, 4])
    if wc == 0:
        water = []
    elif wc == 1:
        water = [(R.uniform(-W, W), R.uniform(-4, 1))]
    else:
        wx = sorted(R.uniform(-1.3 * W, 1.3 * W) for _ in range(wc))
        if R.random() < 0.3:
            wx = [-W, W] if wc == 2 else wx
        if wc >= 3 and R.random() < 0.3:
            wx[1] = wx[2]
        water = [(x, R.uniform(-5, 1)) for x in wx]
    curves = {}
    for key in ('a', 'b', 'c'):
        cs = []
        for _ in range(R.randint(0, 2)):
            ln = R.randint(1, 4)
            cs.append([(R.choice([0.0, -1.0, R.uniform(1, 1000)]), R.choice([0.0, R.uniform(0.1, 2)]))
                       for _ in range(ln)])
        curves[key] = cs
    co = [R.randint(0, 2), 1, 0, 0, 0, R.choice([0, 0, 0, 1]), R.choice([0, 1, 1]), 0, 0]
    opts = {'pon': R.choice([1, 1, 1, 0]), 'eon': R.choice([1, 1, 1, 0]),
            'traffic': R.choice([0, 0, 1, 2]), 'method': R.choice([3, 3, 0]),
            'duration': R.choice([100.0, 365.7, 10.0]), 'depthref': R.choice([0, 0, 1]),
            'rule': R.choice([1, 2])}
    m = {'base': 'r%d' % seed, 'title': 'gen', 'nodes': nodes, 'edges': edges, 'layers': layers,
         'embs': embs, 'points': pts, 'materials': mats, 'improvements': imps,
         'stages': stages, 'options': opts, 'water': water, 'curves': curves,
         'calc_options': co, 'loads': loads, 'traffic_kind': R.randint(1, 4),
         'constants': {'gw': R.choice([9.81, 10.0]), 'tu': R.randint(1, 5),
                       'ua': R.randint(0, 3), 'ub': R.randint(0, 3)},
         'marker': R.choice(['', 'STOP_PROG'])}
    return m


if __name__ == '__main__':
    seed = int(sys.argv[1])
    open(sys.argv[2], 'wb').write(mkin.build(gen(seed)))
