"""Targeted models for the open points: python3 special.py NAME OUT.in"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkin

BASE_MATS = [{'gt': 16.0, 'gs': 18.0}, {'gt': 20.0, 'gs': 21.0}, {'gt': 15.0, 'gs': 17.5}]


def base_model(name):
    # ground: one layer from x=-30..30, y 0..-10 with surface nodes at given xs
    return {'base': name, 'title': 'sp', 'materials': BASE_MATS,
            'options': {'method': 3, 'duration': 50.0, 'rule': 2},
            'water': [(-30.0, -1.0), (30.0, -1.0)], 'constants': {'gw': 10.0},
            'calc_options': [0, 1, 0, 0, 0, 0, 1, 0, 0]}


def ground(m, sx):
    """surface nodes at xs sx (sorted, from -30 to 30); returns surface node ids."""
    nodes = m.setdefault('nodes', [])
    edges = m.setdefault('edges', [])
    ids = []
    for x in sx:
        nodes.append((x, 0.0))
        ids.append(len(nodes))
    nodes.append((sx[-1], -10.0)); br = len(nodes)
    nodes.append((sx[0], -10.0)); bl = len(nodes)
    el = []
    for i in range(len(ids) - 1):
        edges.append((ids[i], ids[i + 1])); el.append(len(edges))
    edges.append((ids[-1], br)); el.append(len(edges))
    edges.append((br, bl)); el.append(len(edges))
    edges.append((bl, ids[0])); el.append(len(edges))
    m.setdefault('layers', []).append({'edges': el, 'mat': 1})
    return ids


def add_nodes(m, pts):
    out = []
    for p in pts:
        m['nodes'].append(p)
        out.append(len(m['nodes']))
    return out


def add_edges(m, pairs):
    out = []
    for a, b in pairs:
        m['edges'].append((a, b))
        out.append(len(m['edges']))
    return out


def model(name):
    m = base_model(name)
    if name == 'halfround':
        # embankment chain spanning 44 m with segments 2.5, 0.5, 3.5, 1.5, 36
        sx = [-30.0, -22.0, 22.0, 30.0]
        s = ground(m, sx)
        top = add_nodes(m, [(-19.5, 2.0), (-19.0, 2.5), (-15.5, 2.5), (-14.0, 3.0), (22.0 - 0.0, 2.0)])
        # chain: -22 -> -19.5 (2.5) -> -19 (0.5) -> -15.5 (3.5) -> -14 (1.5) -> 22 (36) ; x span 44
        e = add_edges(m, [(s[1], top[0]), (top[0], top[1]), (top[1], top[2]), (top[2], top[3]),
                          (top[3], top[4]), (top[4], s[2])])
        m['embs'] = [{'edges': [2] + e, 'mat': 2}]
        m['points'] = [-20.0, 0.0, -19.5, 22.0, 25.0]
        m['stages'] = [{'t1': 0, 't2': 10, 'code': 1, 'embs': [1]}]
    elif name == 'vertvert':
        sx = [-30.0, -10.0, 10.0, 30.0]
        s = ground(m, sx)
        t = add_nodes(m, [(-10.0, 1.0), (-10.0, 2.0), (10.0, 2.0)])
        # edges: s1-t0 (vertical), t0-t2, t2-s2 ; s1-t1 vertical (overlapping), t1-t2
        e = add_edges(m, [(s[1], t[0]), (t[0], t[2]), (t[2], s[2]), (s[1], t[1]), (t[1], t[2])])
        m['embs'] = [{'edges': [e[0], e[1], e[2], e[3], e[4]], 'mat': 2},
                     {'edges': [e[3], e[4], e[1], e[0]], 'mat': 3}]
        m['points'] = [0.0, -5.0, 15.0]
        m['stages'] = [{'t1': 0, 't2': 10, 'code': 1, 'embs': [1, 2]},
                       {'t1': 10, 't2': 20, 'code': 1, 'embs': [2]}]
    elif name == 'loop':
        sx = [-30.0, -10.0, 10.0, 30.0]
        s = ground(m, sx)
        t = add_nodes(m, [(-5.0, 2.0), (0.0, 4.0), (5.0, 2.0), (12.0, 3.0)])
        # L=s1 -> t0, t0-t1, t1-t2, t2-t0 (loop), t3 isolated right end with edge to s2
        e = add_edges(m, [(s[1], t[0]), (t[0], t[1]), (t[1], t[2]), (t[2], t[0]), (t[3], s[2])])
        m['embs'] = [{'edges': e, 'mat': 2}]
        m['points'] = [0.0, -2.0, 3.0, 11.0]
        m['stages'] = [{'t1': 0, 't2': 10, 'code': 1, 'embs': [1]}]
    elif name == 'open':
        sx = [-30.0, 0.0, 30.0]
        s = ground(m, sx)
        t = add_nodes(m, [(5.0, 1.0), (0.0, 2.0), (10.0, 0.5), (10.0, 3.0)])
        # L=s1(0,0) - A(5,1) - B(0,2); separate C(10,0.5)-D(10,3) far right
        e = add_edges(m, [(s[1], t[0]), (t[0], t[1]), (t[2], t[3])])
        m['embs'] = [{'edges': e, 'mat': 2}]
        m['points'] = [2.0, 4.0, -1.0, 0.0]
        m['stages'] = [{'t1': 0, 't2': 10, 'code': 1, 'embs': [1]},
                       {'t1': 10, 't2': 20, 'code': 1, 'embs': [1]}]
    elif name == 'ties':
        sx = [-30.0, 0.0, 30.0]
        s = ground(m, sx)
        # a second layer sharing the top at x, overlapping region
        t = add_nodes(m, [(-20.0, -3.0), (20.0, -3.0), (20.0, 0.0), (-20.0, 0.0)])
        e = add_edges(m, [(t[0], t[1]), (t[1], t[2]), (t[2], t[3]), (t[3], t[0])])
        m['layers'].append({'edges': e, 'mat': 3})
        m['layers'].append({'edges': [e[2], e[1], e[0], e[3]], 'mat': 2})
        m['points'] = [0.0, -20.0, 20.0, 5.0]
        m['embs'] = []
        m['stages'] = [{'t1': 0, 't2': 10, 'code': 1, 'layers': [1, 2, 3]},
                       {'t1': 0, 't2': 10, 'code': 1, 'layers': [1, 2, 3],
                        'reps': [(2, 1, 1), (3, 0, 1), (2, 3, 1)]},
                       {'t1': 0, 't2': 10, 'code': -1, 'layers': [2]}]
        m['water'] = [(-10.0, -2.0), (-10.0, -0.5), (10.0, -0.5)]
    elif name == 'zero':
        sx = [-30.0, 0.0, 30.0]
        s = ground(m, sx)
        m['nodes'].append((0.0, 3.0))
        e = add_edges(m, [(s[1], len(m['nodes']))])
        m['embs'] = [{'edges': e, 'mat': 2}]
        m['loads'] = {'point': [(0.0, 0.0, 0.0, -100.0), (0.0, -10.0, 0.0, -50.0)],
                      'line': [(0.0, 0.0, -20.0), (5.0, -10.0, -20.0)],
                      'strip': [(0.0, 0.0, -10.0, 6.0, -10.0, -12.0), (-4.0, -10.0, -5.0, 0.0, 0.0, -5.0),
                                (3.0, 0.0, -8.0, 3.0, 0.0, -8.0)],
                      'rect': [(0.0, 0.0, 0.0, 5.0, 5.0, -15.0), (-5.0, 0.0, -5.0, 10.0, 10.0, -15.0),
                               (2.0, -10.0, 0.0, 3.0, 4.0, -10.0), (-8.0, 0.0, -9.0, 3.0, 4.0, -10.0)]}
        m['points'] = [0.0, 3.0, 6.0, -4.0, 2.0]
        m['stages'] = [{'t1': 0, 't2': 10, 'code': 1, 'embs': [1], 'pl': [1, 2], 'll': [1, 2],
                        'sl': [1, 2, 3], 'rl': [1, 2, 3, 4]},
                       {'t1': 10, 't2': 20, 'code': -1, 'pl': [1], 'sl': [1, 3], 'rl': [1, 4]}]
    return m


if __name__ == '__main__':
    name = sys.argv[1]
    m = model(name)
    rule = sys.argv[3] if len(sys.argv) > 3 else '2'
    m['options']['rule'] = int(rule)
    m['title'] = 'sp' + rule
    open(sys.argv[2], 'wb').write(mkin.build(m))
