#!/usr/bin/env python3
"""Independent reference implementation (standard library only) of the input
reader, sublayer geometry, stage materials, loads at points, load distribution
at calculation points and soil elements, removal list and the binary result
file of the consolidation batch solver, with the consolidation analysis of
analysis.py (shared helpers, method 2, and the hook for method 1).

Usage: python3 ref.py INPUT.in OUTPUT.GNP [--layout=FILE]
  --layout=FILE writes the (offset, count) runs of real64 fields of the result
  file, one run a line, for the NaN-aware comparison.
"""

import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import analysis  # noqa: E402
import consolidation_shared as shared  # noqa: E402
import stage_results  # noqa: E402

PI = 3.141592653589793
SIMPSON_W = 0.16666666666666666
THICK_EPS = 9.999999974752427e-7      # single-precision 1.0e-6
STRIP_EPS = 1.000000013351432e-10     # single-precision 1.0e-10
DEPTH_MIN = 9.999999682655225e-21     # single-precision 1.0e-20
DEPTH_NEG = -0.0010000000474974513    # single-precision -0.001
SLOPE_EPS = 1.0000000168623835e-16    # single-precision 1.0e-16


# ---------------------------------------------------------------- helpers

def fdiv(a, b):
    """IEEE-754 division (Python raises on division by zero)."""
    if b != 0.0:
        return a / b
    if a != a or a == 0.0:
        return math.nan
    sign_a = math.copysign(1.0, a)
    sign_b = math.copysign(1.0, b)
    return math.inf * sign_a * sign_b


def atan(x):
    return math.atan(x)


def round_half_away(v):
    """Nearest integer of a non-negative finite v, halves away from zero."""
    n = math.floor(v)
    if v - n >= 0.5:
        n += 1
    return int(n)


INT32_MIN = -2 ** 31
INT32_MAX = 2 ** 31 - 1


def stage_day(v):
    """A stage start or end day: the real truncated toward zero; NaN, an infinity or a day outside
    the 32-bit range becomes the smallest 32-bit integer."""
    if v != v or v in (math.inf, -math.inf):
        return INT32_MIN
    d = int(v)
    return d if INT32_MIN <= d <= INT32_MAX else INT32_MIN


def zeros(n):
    return [0.0] * n


# ---------------------------------------------------------------- reader

class RecordReader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def rec(self):
        (n,) = struct.unpack_from('<i', self.data, self.pos)
        body = self.data[self.pos + 4:self.pos + 4 + n]
        (n2,) = struct.unpack_from('<i', self.data, self.pos + 4 + n)
        if n2 != n or len(body) != n:
            raise IOError('bad record framing at %d' % self.pos)
        self.pos += 8 + n
        return Items(body)


class Items:
    def __init__(self, body):
        self.b = body
        self.p = 0

    def i(self):
        (v,) = struct.unpack_from('<i', self.b, self.p)
        self.p += 4
        return v

    def ints(self, n):
        out = [self.i() for _ in range(max(n, 0))]
        return out

    def r(self):
        (v,) = struct.unpack_from('<d', self.b, self.p)
        self.p += 8
        return v

    def reals(self, n):
        return [self.r() for _ in range(max(n, 0))]

    def t(self, n):
        v = self.b[self.p:self.p + n]
        if len(v) != n:
            raise IOError('record too short')
        self.p += n
        return v


def seconds_of(unit):
    return {1: 1.0, 2: 60.0, 3: 3600.0, 4: 86400.0, 5: 31536000.0}.get(unit, math.nan)


def time_factor(unit, target):
    return fdiv(seconds_of(unit), seconds_of(target))


class Model:
    pass


def read_curves(rd, M, drop_y):
    count = rd.rec().i()
    if count <= 0:
        return count, [], []
    lens = rd.rec().ints(count)
    curves = []
    newlens = []
    for c in range(count):
        L = lens[c]
        pts = []
        for _ in range(max(L, 0)):
            it = rd.rec()
            it.i()
            x = it.r()
            y = it.r()
            drop = False
            if L > 1:
                if drop_y:
                    drop = (x <= 0.0) or (y <= 0.0)
                else:
                    drop = x <= 0.0
            if not drop:
                pts.append([x, y])
        curves.append(pts)
        newlens.append(len(pts))
    return count, newlens, curves


def input_check(M):
    print(' ????????????????? INPUT ERROR')
    if M.EmbankmentCount == 0:
        print(' There Should Be More Than One Embankment')
    print(' There Should Be More Than One Calculation Point')
    if M.LayerCount == 0:
        print(' There Should Be More Than One Soil Layer')
    sys.exit(0)


def read_input(path):
    with open(path, 'rb') as f:
        data = f.read()
    rd = RecordReader(data)
    M = Model()
    # head
    M.SectionName = rd.rec().t(9)
    it = rd.rec()
    M.HeaderNumber = it.i()
    M.HeaderCode = it.t(5)
    it = rd.rec()
    M.ResultBaseName = it.t(256)
    M.HeaderInts = it.ints(3)

    # section 1: nodes
    rd.rec()
    rd.rec()
    rd.rec()
    M.NodeCount = rd.rec().i()
    M.NodeX = zeros(max(M.NodeCount, 0) + 1)
    M.NodeY = zeros(max(M.NodeCount, 0) + 1)
    for _ in range(max(M.NodeCount, 0)):
        it = rd.rec()
        k = it.i()
        M.NodeX[k] = it.r()
        M.NodeY[k] = it.r()

    # section 2
    rd.rec()
    rd.rec()
    rd.rec()
    it = rd.rec()
    M.EmbankmentCount, M.CalcPointCount, M.LayerCount = it.i(), it.i(), it.i()
    E = max(M.EmbankmentCount, 0)
    P = max(M.CalcPointCount, 0)
    L = max(M.LayerCount, 0)
    M.EmbankmentId = [0] * (E + 1)
    M.EmbankmentEdgeCount = [0] * (E + 1)
    M.EmbankmentEdges = [[0] * 101 for _ in range(E + 1)]
    M.EmbankmentMaterial = [0] * (E + 1)
    for _ in range(E):
        it = rd.rec()
        k = it.i()
        M.EmbankmentId[k] = it.i()
        m = it.i()
        M.EmbankmentEdgeCount[k] = m
        col = [0] * 101
        for q, e in enumerate(it.ints(m)):
            col[q + 1] = e
        M.EmbankmentEdges[k] = col
        M.EmbankmentMaterial[k] = it.i()
    rd.rec()  # 2.6
    if M.CalcPointCount == 0:
        input_check(M)
    M.CalcPointId = [0] * (P + 1)
    M.CalcPointX = zeros(P + 1)
    for _ in range(P):
        it = rd.rec()
        k = it.i()
        M.CalcPointId[k] = it.i()
        M.CalcPointX[k] = it.r()
    rd.rec()  # 2.8
    M.LayerId = [0] * (L + 1)
    M.LayerEdgeCount = [0] * (L + 1)
    M.LayerEdges = [[0] * 1001 for _ in range(L + 1)]
    M.LayerMaterial = [0] * (L + 1)
    M.LayerImprovement = [0] * (L + 1)
    M.LayerKind = [0] * (L + 1)
    for _ in range(L):
        it = rd.rec()
        k = it.i()
        M.LayerId[k] = it.i()
        m = it.i()
        M.LayerEdgeCount[k] = m
        col = [0] * 1001
        for q, e in enumerate(it.ints(m)):
            col[q + 1] = e
        M.LayerEdges[k] = col
        M.LayerMaterial[k] = it.i()
        M.LayerImprovement[k] = it.i()
        M.LayerKind[k] = it.i()
    rd.rec()  # 2.10
    M.EdgeCount = rd.rec().i()
    EC = max(M.EdgeCount, 0)
    M.EdgeNodes = [(0, 0)] * (EC + 1)
    for _ in range(EC):
        it = rd.rec()
        k = it.i()
        a = it.i()
        b = it.i()
        M.EdgeNodes[k] = (a, b)

    # section 3: loads
    rd.rec()
    rd.rec()
    M.PointLoadCount = rd.rec().i()
    n = max(M.PointLoadCount, 0)
    M.PointLoadGeom = [None] * (n + 1)
    M.PointLoadValue = zeros(n + 1)
    for _ in range(n):
        it = rd.rec()
        k = it.i()
        M.PointLoadGeom[k] = [None] + it.reals(3)
        M.PointLoadValue[k] = -it.r()
    M.LineLoadCount = rd.rec().i()
    n = max(M.LineLoadCount, 0)
    M.LineLoadGeom = [None] * (n + 1)
    M.LineLoadValue = zeros(n + 1)
    for _ in range(n):
        it = rd.rec()
        k = it.i()
        M.LineLoadGeom[k] = [None] + it.reals(2)
        M.LineLoadValue[k] = -it.r()
    M.StripLoadCount = rd.rec().i()
    n = max(M.StripLoadCount, 0)
    M.StripLoadGeom = [None] * (n + 1)
    M.StripLoadValue = [None] * (n + 1)
    for _ in range(n):
        it = rd.rec()
        k = it.i()
        g12 = it.reals(2)
        qa = it.r()
        g34 = it.reals(2)
        qb = it.r()
        M.StripLoadGeom[k] = [None] + g12 + g34
        M.StripLoadValue[k] = [None, -qa, -qb]
    M.RectLoadCount = rd.rec().i()
    n = max(M.RectLoadCount, 0)
    M.RectLoadGeom = [None] * (n + 1)
    M.RectLoadValue = zeros(n + 1)
    for _ in range(n):
        it = rd.rec()
        k = it.i()
        M.RectLoadGeom[k] = [None] + it.reals(5)
        M.RectLoadValue[k] = -it.r()

    # section 4: stages
    rd.rec()
    rd.rec()
    rd.rec()
    M.StageCount = rd.rec().i()
    S = max(M.StageCount, 0)
    M.StageId = [0] * (S + 1)
    M.StageTable = [[0, 0, 0, 0] for _ in range(S + 2)]  # [_, t1, t2, code]
    M.StageTargetDegree = zeros(S + 1)
    names = ['Emb', 'PointLoad', 'LineLoad', 'StripLoad', 'RectLoad', 'Layer']
    M.StageLists = {nm: [[] for _ in range(S + 1)] for nm in names}
    for _ in range(S):
        it = rd.rec()
        k = it.i()
        M.StageId[k] = it.i()
        t1 = it.r()
        t2 = it.r()
        c = it.i()
        M.StageTable[k][1] = stage_day(t1)
        M.StageTable[k][2] = stage_day(t2)
        M.StageTable[k][3] = c
        M.StageTargetDegree[k] = rd.rec().r()
        for nm in names:
            cnt = rd.rec().i()
            lst = []
            if cnt != 0:
                lst = rd.rec().ints(cnt)
            M.StageLists[nm][k] = lst
    # the model block holds the stage times as read, before any re-timing
    M.StageTableAsRead = [list(row) for row in M.StageTable]
    rd.rec()  # 4.6
    M.StageReplace = [[] for _ in range(S + 1)]  # entries (layer, A1, A2, B1, B2)
    for s in range(1, S + 1):
        it = rd.rec()
        it.i()
        cnt = it.i()
        ent = []
        for _ in range(max(cnt, 0)):
            it = rd.rec()
            ent.append(tuple(it.ints(5)))
        M.StageReplace[s] = ent

    # section 5: materials
    rd.rec()
    rd.rec()
    rd.rec()
    M.MaterialCount = rd.rec().i()
    n = max(M.MaterialCount, 0)
    M.MaterialId = [0] * (n + 1)
    M.MaterialTable = [zeros(22) for _ in range(n + 1)]
    for _ in range(n):
        it = rd.rec()
        k = it.i()
        M.MaterialId[k] = it.i()
        row = zeros(22)
        row[1] = float(it.i())
        row[2] = float(it.i())
        for q in range(3, 8):
            row[q] = it.r()
        for q in range(8, 12):
            row[q] = float(it.i())
        for q in range(12, 22):
            row[q] = it.r()
        M.MaterialTable[k] = row

    # section 6: ground improvement
    rd.rec()
    rd.rec()
    rd.rec()
    M.ImprovementCount = rd.rec().i()
    n = max(M.ImprovementCount, 0)
    M.ImprovementId = [0] * (n + 1)
    M.ImprovementTable = [zeros(11) for _ in range(n + 1)]
    M.ImprovementExtra = [None] * (n + 1)
    for _ in range(n):
        it = rd.rec()
        k = it.i()
        M.ImprovementId[k] = it.i()
        row = zeros(11)
        for q in range(1, 5):
            row[q] = float(it.i())
        for q in range(5, 11):
            row[q] = it.r()
        M.ImprovementTable[k] = row
    rd.rec()  # 6.6
    for _ in range(n):
        it = rd.rec()
        k = it.i()
        M.ImprovementExtra[k] = it.reals(10)
    problem = stage_results.check_pile_patterns(M) or shared.check_drain_sets(M)
    if problem:
        sys.stderr.write('ref.py: input error: %s\n' % problem)
        sys.exit(4)

    # section 7: curves (geometry and stage materials first)
    rd.rec()  # 7.1
    sublayer_step(M)
    write_stage_materials(M)
    boundary_chains(M)
    rd.rec()
    rd.rec()
    M.CurveCountA, M.CurveLenA, M.CurveA = read_curves(rd, M, False)
    M.CurveCountB, M.CurveLenB, M.CurveB = read_curves(rd, M, True)
    M.CurveCountC, M.CurveLenC, M.CurveC = read_curves(rd, M, True)

    # section 8: options
    rd.rec()
    rd.rec()
    rd.rec()
    M.ModelTitle = rd.rec().t(100)
    it = rd.rec()
    M.PointAnalysisOn, M.ElementAnalysisOn, M.TrafficOn = it.i(), it.i(), it.i()
    it = rd.rec()
    M.MethodSwitch = it.i()
    M.AnalysisDuration = it.r()
    M.ControlPoint = it.i()
    M.OptionRealA = it.r()
    M.OptionRealB = it.r()
    M.DepthReference = it.i()
    M.IntegrationRule = it.i()
    M.TimePointCount = int(M.AnalysisDuration) + 1
    M.TimeStep = 1.0

    # section 9: water table
    rd.rec()
    rd.rec()
    rd.rec()
    M.WaterTablePointCount = rd.rec().i()
    M.WaterTable = [None]
    for _ in range(max(M.WaterTablePointCount, 0)):
        it = rd.rec()
        M.WaterTable.append((it.r(), it.r()))

    # section 10
    rd.rec()  # 10.1
    water_levels(M)
    rd.rec()
    rd.rec()
    it = rd.rec()
    M.MiscRealA = it.r()
    M.MiscIntA = it.i()
    M.WaterUnitWeight = it.r()
    it = rd.rec()
    M.UnitCodeA, M.UnitCodeB, M.TimeUnitCode = it.i(), it.i(), it.i()
    rd.rec()  # 10.6
    M.CalcOption = rd.rec().ints(9)
    if M.TrafficOn == 1:
        rd.rec()
        M.TrafficKind = rd.rec().i()
        if M.TrafficKind == 1 or M.TrafficKind == 2:
            rd.rec()
            rd.rec()
            rd.rec()
        elif M.TrafficKind == 3:
            rd.rec()
    # section 11
    rd.rec()
    rd.rec()

    # unit conversion
    u = M.TimeUnitCode
    fC = time_factor(u, 4)
    for pts in M.CurveC:
        for pt in pts:
            pt[1] = fdiv(pt[1], fC)
    f1 = time_factor(u, 1)
    for m in range(1, max(M.MaterialCount, 0) + 1):
        M.MaterialTable[m][16] = fdiv(M.MaterialTable[m][16], f1)
        M.MaterialTable[m][17] = fdiv(M.MaterialTable[m][17], f1)
    for i in range(1, max(M.ImprovementCount, 0) + 1):
        M.ImprovementTable[i][7] = fdiv(M.ImprovementTable[i][7], f1)
    return M


# ---------------------------------------------------------------- geometry

def edge_crossings(M, x):
    cross = [0] * (max(M.EdgeCount, 0) + 1)
    yat = zeros(max(M.EdgeCount, 0) + 1)
    for e in range(1, max(M.EdgeCount, 0) + 1):
        a, b = M.EdgeNodes[e]
        if M.NodeX[b] < M.NodeX[a]:
            l, r = b, a
        else:
            l, r = a, b
        xl, xr = M.NodeX[l], M.NodeX[r]
        yl, yr = M.NodeY[l], M.NodeY[r]
        if xl <= x <= xr:
            cross[e] = 1
            if xr == xl:
                yat[e] = yr if yr > yl else yl
            else:
                yat[e] = yl + (yr - yl) / (xr - xl) * (x - xl)
    return cross, yat


def column_scan(M, mode, x):
    cross, yat = edge_crossings(M, x)
    if mode == 1:
        n = max(M.LayerCount, 0)
        lists = M.LayerEdges
        width = 1000
    else:
        n = max(M.EmbankmentCount, 0)
        lists = M.EmbankmentEdges
        width = 100
    col = []
    for e in range(1, n + 1):
        vals = []
        nonvertical = False
        for q in range(1, width + 1):
            E = lists[e][q]
            if E == 0:
                break
            if cross[E] != 1:
                continue
            a, b = M.EdgeNodes[E]
            xa, xb = M.NodeX[a], M.NodeX[b]
            xleft = xb if xb < xa else xa
            vertical = (xa == xb)
            if vertical or x != xleft:
                vals.append(yat[E])
                if not vertical:
                    nonvertical = True
        if vals:
            top = vals[0]
            bot = vals[0]
            for v in vals[1:]:
                if v > top:
                    top = v
                if v < bot:
                    bot = v
            if top - bot > THICK_EPS and nonvertical:
                col.append([e, top, bot])
    cnt = len(col)
    for i in range(cnt - 1):
        for k in range(i + 1, cnt):
            if col[k][1] > col[i][1]:
                col[i], col[k] = col[k], col[i]
    return col


def sublayer_step(M):
    P = max(M.CalcPointCount, 0)
    L = max(M.LayerCount, 0)
    M.SublayerCount = [0] * (P + 1)
    M.SublayerTop = [[0.0] * (L + 1) for _ in range(P + 1)]
    M.SublayerBot = [[0.0] * (L + 1) for _ in range(P + 1)]
    M.SublayerLayer = [[0] * (L + 1) for _ in range(P + 1)]
    M.SublayerMaterial = [[0] * (L + 1) for _ in range(P + 1)]
    M.SublayerImprovement = [[0] * (L + 1) for _ in range(P + 1)]
    init_loads_at_points(M)
    for p in range(1, P + 1):
        x = M.CalcPointX[p]
        col = column_scan(M, 1, x)
        M.SublayerCount[p] = len(col)
        for j, (l, top, bot) in enumerate(col, start=1):
            M.SublayerLayer[p][j] = l
            M.SublayerMaterial[p][j] = M.LayerMaterial[l]
            M.SublayerImprovement[p][j] = M.LayerImprovement[l]
            M.SublayerTop[p][j] = top
            M.SublayerBot[p][j] = bot
        loads_at_point(M, p, x)
    M.LayerX = zeros(L + 1)
    M.ElementSublayerCount = [0] * (L + 1)
    M.ElementSublayerTop = [[0.0] * (L + 1) for _ in range(L + 1)]
    M.ElementSublayerBot = [[0.0] * (L + 1) for _ in range(L + 1)]
    M.ElementSublayerLayer = [[0] * (L + 1) for _ in range(L + 1)]
    M.ElementSublayerMaterial = [[0] * (L + 1) for _ in range(L + 1)]
    M.ElementSublayerImprovement = [[0] * (L + 1) for _ in range(L + 1)]
    for l in range(1, L + 1):
        sx = 0.0
        cnt = 0
        for q in range(1, 101):
            E = M.LayerEdges[l][q]
            if E != 0:
                a, b = M.EdgeNodes[E]
                sx = sx + M.NodeX[a]
                sx = sx + M.NodeX[b]
                cnt += 2
        x = fdiv(sx, float(cnt))
        M.LayerX[l] = x
        col = column_scan(M, 1, x)
        M.ElementSublayerCount[l] = len(col)
        for j, (ll, top, bot) in enumerate(col, start=1):
            M.ElementSublayerLayer[l][j] = ll
            M.ElementSublayerMaterial[l][j] = M.LayerMaterial[ll]
            M.ElementSublayerImprovement[l][j] = M.LayerImprovement[ll]
            M.ElementSublayerTop[l][j] = top
            M.ElementSublayerBot[l][j] = bot


def one_chain(M, edges, left, right, excluded, limit):
    chain = [left]
    first_edge = None
    cur = left
    prev = 0
    while True:
        if len(chain) >= limit:
            break
        found = None
        for E in edges:
            if E == excluded:
                continue
            a, b = M.EdgeNodes[E]
            if a == cur:
                other = b
            elif b == cur:
                other = a
            else:
                continue
            if other == prev:
                continue
            found = (E, other)
            break
        if found is None:
            break
        E, other = found
        if first_edge is None:
            first_edge = E
            excluded = E
        chain.append(other)
        prev = cur
        cur = other
        if other == right:
            break
    return chain, first_edge, excluded


def chains_for(M, edges):
    """edges: entries 1..m of the outline list. Returns (upper, lower)."""
    X, Y = M.NodeX, M.NodeY
    if not edges:
        return [], []
    a, b = M.EdgeNodes[edges[0]]
    if X[a] < X[b]:
        left, right = a, b
    elif X[a] > X[b]:
        left, right = b, a
    else:
        if Y[b] < Y[a]:
            left, right = b, a
        else:
            left, right = a, b
    for E in edges[1:]:
        for n in M.EdgeNodes[E]:
            if X[n] < X[left] or (X[n] == X[left] and Y[n] < Y[left]):
                left = n
            if X[n] > X[right] or (X[n] == X[right] and Y[n] < Y[right]):
                right = n
    limit = max(M.EdgeCount, 0)
    c1, fe1, excl = one_chain(M, edges, left, right, None, limit)
    c2, fe2, excl = one_chain(M, edges, left, right, excl, limit)

    def off(c):
        if len(c) < 2:
            return 0.0, 0.0
        return X[c[1]] - X[left], Y[c[1]] - Y[left]
    dx1, dy1 = off(c1)
    dx2, dy2 = off(c2)
    if dx1 != 0.0 and dx2 != 0.0:
        one_upper = dy1 / dx1 > dy2 / dx2
    elif dx1 != 0.0 and dx2 == 0.0:
        one_upper = not (dy2 > 0.0)
    elif dx1 == 0.0 and dx2 != 0.0:
        one_upper = dy1 > 0.0
    else:
        one_upper = not (dy2 > dy1)
    if one_upper:
        return c1, c2
    return c2, c1


def boundary_chains(M):
    M.EmbUpper = [None]
    M.EmbLower = [None]
    for i in range(1, max(M.EmbankmentCount, 0) + 1):
        m = M.EmbankmentEdgeCount[i]
        edges = M.EmbankmentEdges[i][1:1 + max(m, 0)]
        u, l = chains_for(M, edges)
        M.EmbUpper.append(u)
        M.EmbLower.append(l)
    M.LayUpper = [None]
    M.LayLower = [None]
    for i in range(1, max(M.LayerCount, 0) + 1):
        m = M.LayerEdgeCount[i]
        edges = M.LayerEdges[i][1:1 + max(m, 0)]
        u, l = chains_for(M, edges)
        M.LayUpper.append(u)
        M.LayLower.append(l)


def water_level_at(M, x):
    n = M.WaterTablePointCount
    if n == 1:
        return M.WaterTable[1][1]
    if n <= 0:
        return 0.0
    W = M.WaterTable
    for i in range(1, n):
        x1, y1 = W[i]
        x2, y2 = W[i + 1]
        if x1 <= x <= x2:
            if x2 == x1:
                return y2 if y2 > y1 else y1
            return y1 + (y2 - y1) / (x2 - x1) * (x - x1)
    if abs(x - W[1][0]) <= abs(x - W[n][0]):
        return W[1][1]
    return W[n][1]


def water_levels(M):
    P = max(M.CalcPointCount, 0)
    L = max(M.LayerCount, 0)
    M.WaterLevelAtPoint = zeros(P + 1)
    M.WaterLevelAtLayer = zeros(L + 1)
    for p in range(1, P + 1):
        M.WaterLevelAtPoint[p] = water_level_at(M, M.CalcPointX[p])
    for l in range(1, L + 1):
        M.WaterLevelAtLayer[l] = water_level_at(M, M.LayerX[l])


# ---------------------------------------------------------------- stage materials

def stage_material_records(M, count, layer_of, mat_of):
    S = max(M.StageCount, 0)
    recs = []
    for e in range(1, len(count)):
        row = [None]
        for j in range(1, count[e] + 1):
            L = layer_of[e][j]
            m = mat_of[e][j]
            ent = [0] * (S + 1)
            for s in range(1, S + 1):
                for rep in M.StageReplace[s]:
                    if rep[0] == L:
                        m = rep[2]
                        break
                if M.StageTable[s][3] == -1:
                    if L in M.StageLists['Layer'][s]:
                        m = 0
                ent[s] = m
            row.append(ent)
        recs.append(row)
    return [None] + recs


def write_stage_materials(M):
    M.StageMatPoint = stage_material_records(M, M.SublayerCount, M.SublayerLayer,
                                             M.SublayerMaterial)
    M.StageMatElem = stage_material_records(M, M.ElementSublayerCount,
                                            M.ElementSublayerLayer,
                                            M.ElementSublayerMaterial)


# ---------------------------------------------------------------- loads at points

FAMILIES = ['Emb', 'PointLoad', 'LineLoad', 'StripLoad', 'RectLoad']


def init_loads_at_points(M):
    P = max(M.CalcPointCount, 0)
    M.AtPoint = {f: [None] * (P + 1) for f in FAMILIES}      # list of (n, size)
    M.StageAtPoint = {f: [None] * (P + 1) for f in FAMILIES}  # [s] -> list of (n, size)


def loads_at_point(M, p, x):
    col = column_scan(M, 2, x)
    emb = [(e, top - bot) for (e, top, bot) in col]
    pl = []
    for k in range(1, max(M.PointLoadCount, 0) + 1):
        if M.PointLoadGeom[k][1] == x:
            pl.append((k, M.PointLoadValue[k]))
    ll = []
    for k in range(1, max(M.LineLoadCount, 0) + 1):
        if M.LineLoadGeom[k][1] == x:
            ll.append((k, M.LineLoadValue[k]))
    sl = []
    for k in range(1, max(M.StripLoadCount, 0) + 1):
        g = M.StripLoadGeom[k]
        x1, x2 = g[1], g[3]
        if x > x1 and x2 >= x:
            q1, q2 = M.StripLoadValue[k][1], M.StripLoadValue[k][2]
            sl.append((k, q1 + (q2 - q1) * (x - x1) / (x2 - x1)))
    rl = []
    for k in range(1, max(M.RectLoadCount, 0) + 1):
        g = M.RectLoadGeom[k]
        if x > g[1] and g[1] + g[4] >= x:
            rl.append((k, M.RectLoadValue[k]))
    lists = {'Emb': emb, 'PointLoad': pl, 'LineLoad': ll, 'StripLoad': sl, 'RectLoad': rl}
    S = max(M.StageCount, 0)
    for f in FAMILIES:
        M.AtPoint[f][p] = lists[f]
        per_stage = [[] for _ in range(S + 1)]
        for (n, size) in lists[f]:
            for s in range(1, S + 1):
                tot = 0
                for t in range(1, s + 1):
                    if n in M.StageLists[f][t]:
                        tot += M.StageTable[t][3]
                if tot > 0:
                    per_stage[s].append((n, size))
        M.StageAtPoint[f][p] = per_stage


# ---------------------------------------------------------------- load distribution

class Carried:
    upper = 0.0
    lower = 0.0
    water = 0.0


def polyline_lookup(xsv, ysv, xs, which):
    for i in range(len(xsv) - 1):
        x1 = xsv[i]
        x2 = xsv[i + 1]
        if x1 <= xs <= x2:
            dx = x2 - x1
            if abs(dx) < SLOPE_EPS:
                dx = SLOPE_EPS
            slope = (ysv[i + 1] - ysv[i]) / dx
            y = ysv[i] + (xs - x1) * slope
            setattr(Carried, which, y)
            return y
    return getattr(Carried, which)


def subdivide(M, nodes):
    xs = [M.NodeX[n] for n in nodes]
    slices = []
    if not xs:
        return slices
    d = fdiv(xs[-1] - xs[0], 44.0)
    for i in range(len(xs) - 1):
        delta = xs[i + 1] - xs[i]
        if delta < d:
            cnt = 2
        elif d == 0.0:
            cnt = 2
        else:
            v = abs(delta / d)
            cnt = round_half_away(v)
            if cnt < 2:
                cnt = 2
        w = delta / float(cnt)
        left = xs[i]
        for _ in range(cnt):
            right = left + w
            slices.append((left, right))
            left = right
    return slices


class Column:
    """A vertical line: calculation point or soil element."""

    def __init__(self, x, tops, bots, layers, mats, water, stagemat):
        self.x = x
        self.tops = tops
        self.bots = bots
        self.layers = layers
        self.mats = mats
        self.water = water
        self.stagemat = stagemat


def depths_of(M, col, j):
    zt = col.tops[j]
    zb = col.bots[j]
    zm = (zt + zb) / 2.0
    if M.IntegrationRule == 1:
        return [zm]
    return [zt, zm, zb]


def apply_rule(M, vals):
    if M.IntegrationRule == 1:
        return vals[0]
    return (vals[0] + 4.0 * vals[1] + vals[2]) * SIMPSON_W


def stage_sign(M, s, r):
    if M.StageTable[s][3] < 0:
        return r * -1.0
    return r


def body_stress(M, col, j, s, upper, lower, mat):
    """Slice integration of one embankment or layer body; mat = 0 weighs nothing."""
    depths = depths_of(M, col, j)
    sums = [0.0] * len(depths)
    slices = subdivide(M, upper)
    ux = [M.NodeX[n] for n in upper]
    uy = [M.NodeY[n] for n in upper]
    lx = [M.NodeX[n] for n in lower]
    ly = [M.NodeY[n] for n in lower]
    wn = M.WaterTablePointCount
    wx = [w[0] for w in M.WaterTable[1:]]
    wy = [w[1] for w in M.WaterTable[1:]]
    gw = M.WaterUnitWeight
    if mat != 0:
        gt = M.MaterialTable[mat][18]
        gs = M.MaterialTable[mat][19]
    xp = col.x
    for (xl, xr) in slices:
        xs = (xl + xr) / 2.0
        zu = polyline_lookup(ux, uy, xs, 'upper')
        zl = polyline_lookup(lx, ly, xs, 'lower')
        if wn > 1:
            w = polyline_lookup(wx, wy, xs, 'water')
        elif wn == 1:
            w = M.WaterTable[1][1]
        else:
            w = Carried.water
        h = zu - zl
        if mat == 0:
            q = 0.0
        elif w >= zu:
            q = (gs - gw) * h
        elif zl <= w:
            q = (zu - w) * gt + (gs - gw) * (w - zl)
        else:
            q = gt * h
        if M.DepthReference == 1:
            zbase = col.tops[1]
        else:
            zbase = zl
        for idx, ze in enumerate(depths):
            z = zbase - ze
            if z >= 0.0:
                zp = z if z >= DEPTH_MIN else DEPTH_MIN
            else:
                zp = -z if z > DEPTH_NEG else z
            b1 = math.atan((xp - xl) / zp)
            b2 = math.atan((xp - xr) / zp)
            alpha = b1 - b2
            sig = (q / PI) * (math.sin(alpha) * math.cos(b1 + b2) + alpha)
            if sig < 0.0:
                sig = 0.0
            sums[idx] = sums[idx] + sig
    return apply_rule(M, sums)


def embankment_load_stress(M, k, col, j, s):
    c = M.StageLists['Emb'][s][k - 1]
    r = body_stress(M, col, j, s, M.EmbUpper[c], M.EmbLower[c], M.EmbankmentMaterial[c])
    return stage_sign(M, s, r)


def layer_load_stress(M, k, col, j, s):
    if M.CalcOption[6] == 0:
        return 0.0
    c = M.StageLists['Layer'][s][k - 1]
    r = body_stress(M, col, j, s, M.LayUpper[c], M.LayLower[c], M.LayerMaterial[c])
    return stage_sign(M, s, r)


def replacement_load_stress(M, k, col, j, s, slv):
    rep = M.StageReplace[s][k - 1]
    c = rep[0]
    if rep[3] == 0:
        upper, lower = M.EmbUpper[c], M.EmbLower[c]
    else:
        upper, lower = M.LayUpper[c], M.LayLower[c]
    r = body_stress(M, col, j, s, upper, lower, rep[2])
    return r - slv[k][s]


def point_load_stress(M, k, col, j, s):
    n = M.StageLists['PointLoad'][s][k - 1]
    g = M.PointLoadGeom[n]
    P = M.PointLoadValue[n]
    vals = []
    for ze in depths_of(M, col, j):
        z = abs(g[2] - ze)
        if z == 0.0:
            vals.append(0.0)
            continue
        dx = abs(col.x - g[1])
        dy = abs(g[3])
        R2 = dx * dx + z * z + dy * dy
        sig = (3.0 * P / (PI + PI)) * (z * z * z) / (math.sqrt(R2) * R2 * R2)
        vals.append(sig)
    return stage_sign(M, s, apply_rule(M, vals))


def line_load_stress(M, k, col, j, s):
    n = M.StageLists['LineLoad'][s][k - 1]
    g = M.LineLoadGeom[n]
    q = M.LineLoadValue[n]
    vals = []
    for ze in depths_of(M, col, j):
        z = abs(g[2] - ze)
        if z == 0.0:
            vals.append(0.0)
            continue
        dx = abs(col.x - g[1])
        t = dx * dx + z * z
        sig = (q + q) * (z * z * z) / (t * t * PI)
        vals.append(sig)
    return stage_sign(M, s, apply_rule(M, vals))


def strip_atan(X, z):
    if X == 0.0 and z == 0.0:
        return 0.0
    return math.atan(fdiv(X, z))


def strip_load_stress(M, k, col, j, s):
    n = M.StageLists['StripLoad'][s][k - 1]
    g = M.StripLoadGeom[n]
    q1, q2 = M.StripLoadValue[n][1], M.StripLoadValue[n][2]
    q = (q1 + q2) / 2.0
    zc = (g[2] + g[4]) / 2.0
    X1 = col.x - g[1]
    X2 = col.x - g[3]
    depths = depths_of(M, col, j)
    if M.IntegrationRule == 1:
        zs = [abs(zc - depths[0])]
    else:
        z1 = zc - depths[0]
        if abs(z1) < STRIP_EPS:
            z1 = STRIP_EPS
        zs = [z1, zc - depths[1], zc - depths[2]]
    vals = []
    for z in zs:
        b1 = strip_atan(X1, z)
        b2 = strip_atan(X2, z)
        alpha = b1 - b2
        vals.append((q / PI) * (math.sin(alpha) * math.cos(b1 + b2) + alpha))
    return stage_sign(M, s, apply_rule(M, vals))


def rect_corner(q, a, b, z):
    if a == 0.0 or b == 0.0:
        return 0.0
    R1 = math.sqrt(a * a + z * z)
    R2 = math.sqrt(b * b + z * z)
    R3 = math.sqrt(a * a + b * b + z * z)
    M_ = a * b * z / R3
    if z == 0.0:
        atN = PI / 2.0 if a * b > 0.0 else -(PI / 2.0)
    else:
        N = a * b / (z * R3)
        atN = math.atan(N)
    return (q / (PI + PI)) * (atN + (1.0 / (R1 * R1) + 1.0 / (R2 * R2)) * M_)


def rect_cases(xp, x0, x1, y0, y1):
    """Returns list of (a, b, sign) or None."""
    if x0 <= xp <= x1 and y0 <= 0.0 <= y1:
        return [(x1 - xp, -y0, 1), (x1 - xp, y1, 1), (xp - x0, -y0, 1), (xp - x0, y1, 1)]
    ystraddle = (y0 <= 0.0 <= y1)
    if xp > x1:
        if ystraddle:
            return [(xp - x0, -y0, 1), (xp - x0, y1, 1), (xp - x1, -y0, -1), (xp - x1, y1, -1)]
        if y0 < 0.0:
            return [(xp - x0, -y0, 1), (xp - x0, -y1, -1), (xp - x1, -y0, -1), (xp - x1, -y1, 1)]
        if y0 > 0.0:
            return [(xp - x0, y1, 1), (xp - x0, y0, -1), (xp - x1, y1, -1), (xp - x1, y0, 1)]
        return None
    if xp < x0:
        if ystraddle:
            return [(x1 - xp, -y0, 1), (x1 - xp, y1, 1), (x0 - xp, -y0, -1), (x0 - xp, y1, -1)]
        if y0 < 0.0:
            return [(x1 - xp, -y0, 1), (x1 - xp, -y1, -1), (x0 - xp, -y0, -1), (x0 - xp, -y1, 1)]
        if y0 > 0.0:
            return [(x1 - xp, y1, 1), (x1 - xp, y0, -1), (x0 - xp, y1, -1), (x0 - xp, y0, 1)]
        return None
    if x0 <= xp <= x1:
        if y0 < 0.0:
            return [(xp - x0, -y0, 1), (xp - x0, -y1, -1), (x1 - xp, -y0, 1), (x1 - xp, -y1, -1)]
        if y0 > 0.0:
            return [(xp - x0, y1, 1), (xp - x0, y0, -1), (x1 - xp, y1, 1), (x1 - xp, y0, -1)]
    return None


def rect_load_stress(M, k, col, j, s):
    n = M.StageLists['RectLoad'][s][k - 1]
    g = M.RectLoadGeom[n]
    q = M.RectLoadValue[n]
    x0, zr, y0, bx, ly = g[1], g[2], g[3], g[4], g[5]
    x1 = x0 + bx
    y1 = y0 + ly
    cases = rect_cases(col.x, x0, x1, y0, y1)
    vals = []
    for ze in depths_of(M, col, j):
        z = abs(zr - ze)
        if cases is None:
            vals.append(0.0)
            continue
        tot = None
        for (a, b, sg) in cases:
            f = rect_corner(q, a, b, z)
            if tot is None:
                tot = f if sg > 0 else -f
            elif sg > 0:
                tot = tot + f
            else:
                tot = tot - f
        vals.append(tot)
    return stage_sign(M, s, apply_rule(M, vals))


def initial_stress(M, col, n):
    w = col.water
    gw = M.WaterUnitWeight
    full = [0.0] * (n + 1)
    half = [0.0] * (n + 1)
    for i in range(1, n + 1):
        t = col.tops[i]
        b = col.bots[i]
        m = (t + b) / 2.0
        h = abs(t - b)
        mat = col.mats[i]
        gt = M.MaterialTable[mat][18]
        gs = M.MaterialTable[mat][19]
        if w >= t:
            full[i] = (gs - gw) * h
            half[i] = (gs - gw) * h * 0.5
        else:
            if w >= b:
                full[i] = (t - w) * gt + (gs - gw) * (w - b)
            else:
                full[i] = h * gt
            if w >= m:
                half[i] = (t - w) * gt + (gs - gw) * (w - m)
            else:
                half[i] = h * gt * 0.5
    out = [0.0] * (n + 1)
    for j in range(1, n + 1):
        acc = 0.0
        for i in range(1, j):
            acc = acc + full[i]
        acc = acc + half[j]
        out[j] = acc
    return out


def stress_history(M, col, n, fill_cum):
    S = max(M.StageCount, 0)
    L = max(M.LayerCount, 0)
    total = [[0.0] * (S + 1) for _ in range(n + 1)]
    cum = [[0.0] * (S + 1) for _ in range(n + 1)]
    inc = [[0.0] * (S + 1) for _ in range(n + 1)]
    for j in range(1, n + 1):
        slv = [[0.0] * (S + 1) for _ in range(L + 1)]
        T = 0.0
        A = 0.0
        B = 0.0
        own = col.layers[j]
        for s in range(1, S + 1):
            mat = col.stagemat[j][s]
            a = 0.0
            b = 0.0
            if mat != 0:
                for k in range(1, len(M.StageLists['Emb'][s]) + 1):
                    a = a + embankment_load_stress(M, k, col, j, s)
                for k in range(1, len(M.StageLists['PointLoad'][s]) + 1):
                    a = a + point_load_stress(M, k, col, j, s)
                for k in range(1, len(M.StageLists['LineLoad'][s]) + 1):
                    a = a + line_load_stress(M, k, col, j, s)
                for k in range(1, len(M.StageLists['StripLoad'][s]) + 1):
                    a = a + strip_load_stress(M, k, col, j, s)
                for k in range(1, len(M.StageLists['RectLoad'][s]) + 1):
                    a = a + rect_load_stress(M, k, col, j, s)
                if s != 1:
                    lst = M.StageLists['Layer'][s]
                    for k in range(1, len(lst) + 1):
                        if lst[k - 1] != own:
                            r = layer_load_stress(M, k, col, j, s)
                            b = b + r
                            if M.CalcOption[6] != 0:
                                for v, rep in enumerate(M.StageReplace[s], start=1):
                                    if rep[0] == lst[k - 1]:
                                        slv[v][s] = r
                                        break
                for v, rep in enumerate(M.StageReplace[s], start=1):
                    if rep[0] != own:
                        b = b + replacement_load_stress(M, v, col, j, s, slv)
            T = T + a + b
            A = A + a
            B = B + b
            total[j][s] = T
            if fill_cum:
                cum[j][s] = A if (B < 0.0 and T < 0.0) else T
                if s == 1:
                    inc[j][s] = cum[j][1]
                else:
                    inc[j][s] = cum[j][s] - cum[j][s - 1]
    return total, cum, inc


def distribute(M, cols, counts, fill_cum):
    res = [None]
    for e in range(1, len(cols)):
        col = cols[e]
        n = counts[e]
        ini = initial_stress(M, col, n)
        total, cum, inc = stress_history(M, col, n, fill_cum)
        start = None
        if M.MethodSwitch == 2:
            S = max(M.StageCount, 0)
            start = [[0.0] * (S + 1) for _ in range(n + 1)]
            for j in range(1, n + 1):
                for s in range(1, S + 1):
                    start[j][s] = ini[j] if s == 1 else ini[j] + cum[j][s - 1]
        res.append((ini, total, cum, inc, start))
    return res


def point_columns(M):
    cols = [None]
    for p in range(1, max(M.CalcPointCount, 0) + 1):
        cols.append(Column(M.CalcPointX[p], M.SublayerTop[p], M.SublayerBot[p],
                           M.SublayerLayer[p], M.SublayerMaterial[p],
                           M.WaterLevelAtPoint[p], M.StageMatPoint[p]))
    return cols


def element_columns(M):
    cols = [None]
    for l in range(1, max(M.LayerCount, 0) + 1):
        cols.append(Column(M.LayerX[l], M.ElementSublayerTop[l], M.ElementSublayerBot[l],
                           M.ElementSublayerLayer[l], M.ElementSublayerMaterial[l],
                           M.WaterLevelAtLayer[l], M.StageMatElem[l]))
    return cols


def removal_list(M):
    S = max(M.StageCount, 0)
    out = []
    for s in range(1, S + 1):
        if M.StageTable[s][3] < 0:
            src = 0
            for t in range(s, 0, -1):
                if M.StageTable[t][3] > 0:
                    src = t
                    break
            out.append(src)
    return out


# ---------------------------------------------------------------- result file

class Out:
    """Result-file bytes in write order; remembers where the real64 fields lie."""

    def __init__(self):
        self.parts = []
        self.size = 0
        self.reals = []          # (offset, count) runs of real64 fields

    def _add(self, b):
        self.parts.append(b)
        self.size += len(b)

    def _add_reals(self, b):
        n = len(b) // 8
        if n == 0:
            return
        if self.reals and self.reals[-1][0] + 8 * self.reals[-1][1] == self.size:
            start, count = self.reals[-1]
            self.reals[-1] = (start, count + n)
        else:
            self.reals.append((self.size, n))
        self._add(b)

    def i(self, v):
        self._add(struct.pack('<i', v))

    def q(self, v):
        self._add(struct.pack('<q', v))

    def d(self, v):
        self._add_reals(struct.pack('<d', v))

    def tag(self, s):
        self._add(s.encode('ascii'))

    def raw(self, b):
        self._add(b)

    def real_block(self, b):
        """Packed real64 values (curves)."""
        self._add_reals(b)

    def zeros_d(self, n):
        self._add_reals(b'\0' * (8 * max(n, 0)))

    def data(self):
        return b''.join(self.parts)


def write_result(M, path, layout_path=None):
    S = max(M.StageCount, 0)
    P = max(M.CalcPointCount, 0)
    L = max(M.LayerCount, 0)
    E = max(M.EmbankmentCount, 0)
    NM = max(M.MaterialCount, 0)
    NI = max(M.ImprovementCount, 0)
    o = Out()
    o.i(115)
    o.tag('DPBM')
    o.i(0)
    o.i(M.UnitCodeB)
    o.i(M.UnitCodeA)
    o.i(0)
    o.i(M.TimeUnitCode)
    o.raw(b'\0' * 400)
    o.i(8)
    o.tag('RCHD')
    o.q(107)
    # model block
    for v in (M.StageCount, M.TimePointCount, M.CalcPointCount, M.LayerCount,
              M.EmbankmentCount, M.MaterialCount, M.ImprovementCount):
        o.i(v)
    for s in range(1, S + 1):
        for k in (1, 2, 3):
            o.i(M.StageTableAsRead[s][k])
    for s in range(1, S + 1):
        o.i(M.StageId[s])
    for p in range(1, P + 1):
        o.i(M.CalcPointId[p])
    for l in range(1, L + 1):
        o.i(M.LayerId[l])
    for e in range(1, E + 1):
        o.i(M.EmbankmentId[e])
    for m in range(1, NM + 1):
        o.i(M.MaterialId[m])
    for i in range(1, NI + 1):
        o.i(M.ImprovementId[i])
    for l in range(1, L + 1):
        imp = M.LayerImprovement[l]
        o.i(0 if imp == 0 else M.ImprovementId[imp])
    for m in range(1, NM + 1):
        o.d(M.MaterialTable[m][20])
    for m in range(1, NM + 1):
        o.d(M.MaterialTable[m][21])
    for p in range(1, P + 1):
        o.i(M.SublayerCount[p])
    for p in range(1, P + 1):
        for j in range(1, M.SublayerCount[p] + 1):
            o.d(M.SublayerTop[p][j])
            o.d(M.SublayerBot[p][j])
    for p in range(1, P + 1):
        for j in range(1, M.SublayerCount[p] + 1):
            o.i(M.SublayerLayer[p][j])
    # element geometry
    for l in range(1, L + 1):
        o.i(M.ElementSublayerCount[l])
    for l in range(1, L + 1):
        for j in range(1, M.ElementSublayerCount[l] + 1):
            o.d(M.ElementSublayerTop[l][j])
            o.d(M.ElementSublayerBot[l][j])
    for l in range(1, L + 1):
        for j in range(1, M.ElementSublayerCount[l] + 1):
            o.i(M.ElementSublayerLayer[l][j])
    for chunk in M.PointCurves:
        o.real_block(chunk)
    # point result block
    if M.PointAnalysisOn == 1:
        for p in range(1, P + 1):
            for j in range(1, M.SublayerCount[p] + 1):
                o.d(M.InitialStress[p][j])
        for name in ('StressTotal', 'CumStress', 'CumFinalSettlementByStage'):
            arr = getattr(M, name)
            for p in range(1, P + 1):
                for j in range(1, M.SublayerCount[p] + 1):
                    for s in range(1, S + 1):
                        o.d(arr[p][j][s])
    for chunk in M.ElementCurves:
        o.real_block(chunk)
    # element result block
    if M.ElementAnalysisOn == 1:
        for l in range(1, L + 1):
            o.d(M.ElementCuBase[l])
        for l in range(1, L + 1):
            o.d(M.ElementPhiFirst[l])
        for arr in (M.ElementCuByStage, M.ElementPhiByStage, M.ElementStageDegree):
            for l in range(1, L + 1):
                for s in range(1, S + 1):
                    o.d(arr[l][s])
        for l in range(1, L + 1):
            for j in range(1, M.ElementSublayerCount[l] + 1):
                o.d(M.ElementInitialStress[l][j])
        for name in ('ElementStressTotal', 'ElementCumStress', 'ElementCumFinalSettlementByStage'):
            arr = getattr(M, name)
            for l in range(1, L + 1):
                for j in range(1, M.ElementSublayerCount[l] + 1):
                    for s in range(1, S + 1):
                        o.d(arr[l][j][s])
    # stage block
    for s in range(1, S + 1):
        o.i(M.StageTable[s][1])
    for p in range(1, P + 1):
        for j in range(1, M.SublayerCount[p] + 1):
            for k in range(1, 8):
                o.d(M.DrainFactorStore[p][j][k])
    for l in range(1, L + 1):
        for j in range(1, M.ElementSublayerCount[l] + 1):
            for k in range(1, 8):
                o.d(M.ElementDrainFactorStore[l][j][k])
    for i in range(1, NI + 1):
        for k in range(1, 4):
            o.d(M.PileSummary[i][k])
    for p in range(1, P + 1):
        for j in range(1, M.SublayerCount[p] + 1):
            o.d(M.SecondarySettlement[p][j])
    for f in FAMILIES:
        for p in range(1, P + 1):
            for s in range(1, S + 1):
                o.i(len(M.StageAtPoint[f][p][s]))
        for p in range(1, P + 1):
            for s in range(1, S + 1):
                for (nn, size) in M.StageAtPoint[f][p][s]:
                    o.i(nn)
        for p in range(1, P + 1):
            for s in range(1, S + 1):
                for (nn, size) in M.StageAtPoint[f][p][s]:
                    o.d(size)
    o.tag('RCHD')
    o.raw(b'\xff\xff\xff\xff\x00\x00\x00\x00')
    with open(path, 'wb') as f:
        f.write(o.data())
    if layout_path:
        with open(layout_path, 'w') as f:
            for (start, count) in o.reals:
                f.write('%d %d\n' % (start, count))


def solve(M):
    """Everything after reading: stresses at the points and the soil elements, the removal list and the
    consolidation analyses, all into M."""
    pres = distribute(M, point_columns(M), M.SublayerCount, M.CalcOption[5] == 0)
    removals = removal_list(M)
    M.RemovalStageCount = len(removals)
    M.RemovalSourceStage = [0] + removals
    eres = None
    if M.ElementAnalysisOn == 1:
        eres = distribute(M, element_columns(M), M.ElementSublayerCount, True)
    analysis.run_analysis(M, pres, eres)


def main(argv):
    args = [a for a in argv[1:] if not a.startswith('--layout=')]
    layout = [a[len('--layout='):] for a in argv[1:] if a.startswith('--layout=')]
    if len(args) < 2:
        sys.stderr.write('usage: ref.py INPUT.in OUTPUT.GNP [--layout=FILE]\n')
        return 2
    M = read_input(args[0])
    solve(M)
    write_result(M, args[1], layout[0] if layout else None)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
