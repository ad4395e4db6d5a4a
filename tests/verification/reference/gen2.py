"""Harder random models: many columns, random star polygons as extra layers and
embankments (ties, vertical edges, non-monotone chains), more loads.
python3 gen2.py SEED OUT.in"""
import os
import math
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen
import mkin


def star(R, nodes, edges, cx, cy, rad, k, snap):
    angs = sorted(R.uniform(0, 2 * math.pi) for _ in range(k))
    ids = []
    for a in angs:
        r = rad * R.uniform(0.3, 1.0)
        x = cx + r * math.cos(a)
        y = cy + r * math.sin(a)
        if snap:
            x = round(x)
            y = round(y * 2) / 2
        nodes.append((x, y))
        ids.append(len(nodes))
    el = []
    for i in range(k):
        a, b = ids[i], ids[(i + 1) % k]
        if R.random() < 0.5:
            a, b = b, a
        edges.append((a, b))
        el.append(len(edges))
    r = R.randint(0, k - 1)
    el = el[r:] + el[:r]
    if R.random() < 0.3:
        R.shuffle(el)
    return el


def gen2(seed):
    R = random.Random(seed * 7919 + 13)
    m = gen.gen(seed)
    nodes, edges = m['nodes'], m['edges']
    nmat = len(m['materials'])
    # many-column surface layer (long edge lists, many slices)
    if R.random() < 0.3:
        nc = R.randint(50, 130)
        x0, x1 = -60.0, 60.0
        xs = [x0 + (x1 - x0) * i / nc for i in range(nc + 1)]
        top = [R.uniform(-0.3, 0.3) if R.random() < 0.5 else 0.0 for _ in xs]
        bot = -25.0
        ids = []
        for x, y in zip(xs, top):
            nodes.append((x, y))
            ids.append(len(nodes))
        nodes.append((x1, bot)); b1 = len(nodes)
        nodes.append((x0, bot)); b0 = len(nodes)
        el = []
        for i in range(nc):
            edges.append((ids[i], ids[i + 1])); el.append(len(edges))
        edges.append((ids[-1], b1)); el.append(len(edges))
        edges.append((b1, b0)); el.append(len(edges))
        edges.append((b0, ids[0])); el.append(len(edges))
        if R.random() < 0.5:
            r = R.randint(0, len(el) - 1)
            el = el[r:] + el[:r]
        m['layers'].append({'edges': el, 'mat': R.randint(1, nmat), 'kind': 0})
        if nc <= 97 and R.random() < 0.8:
            # an embankment over the whole many-node surface
            nodes.append((x1 - 1, 3.0)); t1 = len(nodes)
            nodes.append((x0 + 1, 3.0)); t0 = len(nodes)
            el2 = [el_ for el_ in el[:0]]
            el2 = list(range(len(edges) - nc - 2, len(edges) - 2))
            edges.append((ids[-1], t1)); el2.append(len(edges))
            edges.append((t1, t0)); el2.append(len(edges))
            edges.append((t0, ids[0])); el2.append(len(edges))
            if R.random() < 0.3:
                R.shuffle(el2)
            m['embs'].append({'edges': el2, 'mat': R.randint(1, nmat)})
    for _ in range(R.randint(0, 3)):
        el = star(R, nodes, edges, R.uniform(-20, 20), R.uniform(-12, 3), R.uniform(2, 12),
                  R.randint(3, 8), R.random() < 0.5)
        if R.random() < 0.6 or len(m['embs']) >= 3:
            m['layers'].append({'edges': el, 'mat': R.randint(1, nmat), 'kind': 1})
        else:
            m['embs'].append({'edges': el, 'mat': R.randint(1, nmat)})
    L = len(m['layers'])
    E = len(m['embs'])
    pts = m['points']
    for _ in range(R.randint(0, 3)):
        pts.append(R.choice([float(R.randint(-20, 20)), R.uniform(-25, 25)] +
                            [nodes[R.randint(0, len(nodes) - 1)][0]]))
    # re-draw stages with richer lists
    ld = m['loads']
    for st in m['stages']:
        if E:
            st['embs'] = R.sample(range(1, E + 1), R.randint(0, E))
        if R.random() < 0.6:
            st['layers'] = R.sample(range(1, L + 1), R.randint(0, L))
        reps = []
        if R.random() < 0.5:
            for _ in range(R.randint(1, L)):
                geom = R.choice([0, 1, 1]) if E else 1
                lay = R.randint(1, min(L, E)) if geom == 0 else R.randint(1, L)
                newm = 0 if R.random() < 0.1 else R.randint(1, nmat)
                reps.append((lay, newm, geom))
        st['reps'] = reps
        if R.random() < 0.3:
            st['code'] = R.choice([1, -1, 3, -3, 0])
    m['calc_options'][5] = R.choice([0, 0, 0, 1])
    m['calc_options'][6] = R.choice([0, 1, 1, 1])
    return m


if __name__ == '__main__':
    seed = int(sys.argv[1])
    open(sys.argv[2], 'wb').write(mkin.build(gen2(seed)))
