"""Consolidation helpers both stage methods use, and the column view they work on.

Array convention (the same as in ref.py): a store array of shape (a, b, c) is a nested Python list
indexed [c][b][a], every level 1-based with an unused slot 0. So `CumStress`(s, j, p) is
M.CumStress[p][j][s], `DrainFactorStore`(k, j, p) is M.DrainFactorStore[p][j][k] and the element twin
`ElementCumStress`(s, j, e) is M.ElementCumStress[e][j][s].

Arithmetic follows IEEE-754 double precision without exceptions (a zero divisor gives inf or NaN, the
logarithm of 0 gives -inf), which is what the batch solver does; Python raises instead, hence the small
wrappers below. Formulas are evaluated in the order written, a square as one product (x*x).

What a stage solver uses (col is a ColumnView, j a sublayer, s a stage, m a material, imp a set):
  point_column(M, p), element_column(M, e)      the column views
  coefficient_helper(M, col)                    cv, ch, drainage length by stage (carried cv/ch in col.carry)
  new_drain_params()                            empty DrainParams (16) and DrainParamsZoned ([None, c1, c2, c3])
  drain_factor_helper(M, col, j, m, imp, params, zoned, report)
  stress_reduction(M, m, imp) -> mu             sand_void_ratios(N, p0, dp) -> (e at p0, e at p0 + dp)
  ratio(d, values, i) -> values[i] / d          (zeroes a tiny values[i] in place)
  secondary_compression(M, col, m, j, H)        writes col.SecondarySettlement[j]
"""

import math
import struct

PI = 3.141592653589793


def single(v):
    """The double nearest to the single-precision value of v (constants the solver keeps in 32 bits)."""
    return struct.unpack('<f', struct.pack('<f', v))[0]


RATIO_ZERO_DENOMINATOR = single(1.0e-20)
SECONDARY_RATIO_MIN = single(1.0e-15)


# ---------------------------------------------------------------- IEEE arithmetic

def div(a, b):
    if b != 0.0:
        return a / b
    if a != a or a == 0.0:
        return math.nan
    return math.inf * math.copysign(1.0, a) * math.copysign(1.0, b)


def log10(x):
    if x > 0.0:
        return math.log10(x)
    if x == 0.0:
        return -math.inf
    return math.nan


def log10_ratio(a, b):
    """log10(a/b) of two effective stresses; a stress that is not positive (or NaN) makes the
    logarithm count 0 instead of -inf or NaN."""
    if not (a > 0.0 and b > 0.0):
        return 0.0
    return log10(div(a, b))


def ln(x):
    if x > 0.0:
        return math.log(x)
    if x == 0.0:
        return -math.inf
    return math.nan


def sqrt(x):
    if x >= 0.0:
        return math.sqrt(x)
    return math.nan


def exp(x):
    try:
        return math.exp(x)
    except OverflowError:
        return math.inf


def power(a, b):
    try:
        return math.pow(a, b)
    except OverflowError:
        return math.inf
    except ValueError:
        return math.nan


def trunc(v):
    """Integer part of a table value that holds a code (truncation toward zero)."""
    if v != v or v in (math.inf, -math.inf):
        return 0
    return int(v)


# ---------------------------------------------------------------- column view

class CoefCarry:
    """cv and ch carried from one coefficient group, stage and call to the next; one instance for the
    calculation points and one for the soil elements, each starting at 0 for the run."""

    def __init__(self):
        self.cv = 0.0
        self.ch = 0.0


class ColumnView:
    """The vertical column a stage solver works on: calculation point p (is_element False) or soil
    element e (is_element True). Every array attribute is the model's own list for this column, so
    writing col.FinalSettlementByStage[j][s] writes `FinalSettlementByStage`(s, j, p) (or the element
    twin). Attributes, each indexed by sublayer j = 1..n first:

    n                               sublayer count
    top[j], bottom[j]               elevations
    layer[j], material[j], improvement[j]   base layer, material and improvement set
    stage_material[j][s]            material of sublayer j in stage s (0 = no soil)
    InitialStress[j]; StressTotal, CumStress, StressIncrement, StartStress [j][s]
                                    (StartStress is None unless MethodSwitch = 2)
    VoidRatioAtStart, VoidRatioAtEnd, StageMv, StageCurveCoef [j][s]
    FinalSettlementByStage, CumFinalSettlementByStage [j][s]; SecondarySettlement[j]
    DrainFactorStore[j][k], k = 1..15
    carry                           the CoefCarry of this column kind
    Filled by coefficient_helper:   CoefVertical, CoefRadial, DrainageLength [j][s];
                                    SublayerThickness[j], GroupDrainThickness[j], GroupKh[j]
    """

    def __init__(self, M, index, is_element):
        self.index = index
        self.is_element = is_element
        pre = 'Element' if is_element else ''
        if is_element:
            self.n = M.ElementSublayerCount[index]
            self.top = M.ElementSublayerTop[index]
            self.bottom = M.ElementSublayerBot[index]
            self.layer = M.ElementSublayerLayer[index]
            self.material = M.ElementSublayerMaterial[index]
            self.improvement = M.ElementSublayerImprovement[index]
            self.stage_material = M.StageMatElem[index]
            self.carry = M.CoefCarryElement
        else:
            self.n = M.SublayerCount[index]
            self.top = M.SublayerTop[index]
            self.bottom = M.SublayerBot[index]
            self.layer = M.SublayerLayer[index]
            self.material = M.SublayerMaterial[index]
            self.improvement = M.SublayerImprovement[index]
            self.stage_material = M.StageMatPoint[index]
            self.carry = M.CoefCarryPoint
        for name in ('InitialStress', 'StressTotal', 'CumStress', 'StressIncrement', 'StartStress',
                     'VoidRatioAtStart', 'VoidRatioAtEnd', 'StageMv', 'StageCurveCoef',
                     'FinalSettlementByStage', 'CumFinalSettlementByStage', 'SecondarySettlement',
                     'DrainFactorStore'):
            setattr(self, name, getattr(M, pre + name)[index])

    def thickness(self, j):
        return abs(self.top[j] - self.bottom[j])


def point_column(M, p):
    return ColumnView(M, p, False)


def element_column(M, e):
    return ColumnView(M, e, True)


# ---------------------------------------------------------------- compressibility tables

def curve_value(points, kind, p):
    """Value of a curve at stress p. points: list of [x, y] in stored order; kind 'A' is linear in
    log10 of the stress, 'B' log-log, 'C' log-log with the logarithm of a zero value taken as 0."""
    n = len(points)
    if n == 1:
        return points[0][1]
    for k in range(1, n):
        xk, yk = points[k - 1]
        xk1, yk1 = points[k]
        if k == 1 and xk >= p:
            return yk
        if k == n - 1 and p >= xk1:
            return yk1
        if xk <= p < xk1:
            if kind == 'A':
                return yk + div(yk1 - yk, log10(xk1) - log10(xk)) * (log10(p) - log10(xk))
            if kind == 'B':
                lg = log10
            else:
                def lg(v):
                    return 0.0 if v == 0.0 else log10(v)
            return power(10.0, lg(yk) + div(lg(yk1) - lg(yk), lg(xk1) - lg(xk)) * (lg(p) - lg(xk)))
    return 0.0


def material_curve(M, m, kind):
    """Points of the curve of set kind ('A', 'B', 'C') named by material m, or None."""
    row = {'A': 9, 'B': 10, 'C': 11}[kind]
    c = trunc(M.MaterialTable[m][row])
    if c <= 0:
        return None
    curves = {'A': M.CurveA, 'B': M.CurveB, 'C': M.CurveC}[kind]
    return curves[c - 1]


def prepare_tables(M, col):
    """Void ratios at the start and end of every stage, mv and the coefficient-curve value at the mean
    stress, for the clay sublayers of one column (base material clay with a settlement method)."""
    S = max(M.StageCount, 0)
    method = M.MethodSwitch
    for j in range(1, col.n + 1):
        m0 = col.material[j]
        row = M.MaterialTable[m0]
        if trunc(row[1]) != 1 or trunc(row[2]) == 0:
            continue
        curve0 = material_curve(M, m0, 'A')
        if curve0 is not None:
            for s in range(1, S + 1):
                if method == 1:
                    col.VoidRatioAtStart[j][s] = curve_value(curve0, 'A', col.InitialStress[j])
                else:
                    col.VoidRatioAtStart[j][s] = curve_value(curve0, 'A', col.StartStress[j][s])
        for s in range(1, S + 1):
            if method == 1:
                p0 = col.InitialStress[j]
                d = col.CumStress[j][s]
            else:
                p0 = col.StartStress[j][s]
                d = col.StressIncrement[j][s]
            pe = p0 + d
            pm = p0 + 0.5 * d
            m = col.stage_material[j][s]
            if m == 0:
                continue
            for kind, pressure, target in (('A', pe, col.VoidRatioAtEnd), ('B', pm, col.StageMv),
                                           ('C', pm, col.StageCurveCoef)):
                curve = material_curve(M, m, kind)
                target[j][s] = 0.0 if curve is None else curve_value(curve, kind, pressure)


def prepare_point_tables(M):
    if M.MethodSwitch not in (1, 2):
        return
    for p in range(1, max(M.CalcPointCount, 0) + 1):
        prepare_tables(M, point_column(M, p))


def prepare_element_tables(M):
    if M.MethodSwitch not in (1, 2):
        return
    for e in range(1, max(M.LayerCount, 0) + 1):
        prepare_tables(M, element_column(M, e))


# ---------------------------------------------------------------- coefficient helper

def soil_and_method(M, m):
    row = M.MaterialTable[m]
    return trunc(row[1]), trunc(row[2])


def _group_end(M, col, s, M1, c, seeking_code):
    """Scan below member M1 of a clay group; returns (size, c). seeking_code: the group began with a
    non-consolidating clay and takes its code from the first consolidating clay met."""
    size = 1
    k = M1 + 1
    while k <= col.n:
        mk = col.stage_material[k][s]
        if mk == 0:
            break
        soil, method = soil_and_method(M, mk)
        if soil not in (1, 2):
            break                        # other soil types end a group
        if method != 0:
            if soil == 2:
                break
            code = trunc(M.MaterialTable[mk][8])
            if seeking_code:
                c = code
                seeking_code = False
                if c not in (1, 2):
                    break
            elif not (code == c and c in (1, 2)):
                break
        else:
            if M.CalcOption[2] == 0 or soil == 2:
                break
        size += 1
        k += 1
    return size, c


def _groups(M, col, s):
    """Consolidating groups of stage s: list of (first member, size, drainage code)."""
    groups = []
    c = 0
    M1 = 1
    while M1 <= col.n:
        m = col.stage_material[M1][s]
        size = 1
        if m != 0:
            soil, method = soil_and_method(M, m)
            if method != 0:
                if soil == 2:
                    c = 0
                elif soil == 1:
                    c = trunc(M.MaterialTable[m][8])
                    size, c = _group_end(M, col, s, M1, c, False)
            else:
                if M.CalcOption[2] != 0 and soil == 1:
                    c = 0
                    size, c = _group_end(M, col, s, M1, c, True)
                else:
                    c = 0
        groups.append((M1, size, c))
        M1 += size
    return groups


def coefficient_helper(M, col):
    """cv, ch and the vertical drainage length of every sublayer and stage of one column, from the
    consolidating groups each stage forms (contiguous clays draining alike)."""
    S = max(M.StageCount, 0)
    n = col.n
    col.CoefVertical = [[0.0] * (S + 1) for _ in range(n + 1)]
    col.CoefRadial = [[0.0] * (S + 1) for _ in range(n + 1)]
    col.DrainageLength = [[0.0] * (S + 1) for _ in range(n + 1)]
    col.SublayerThickness = [0.0] * (n + 1)
    col.GroupDrainThickness = [0.0] * (n + 1)
    col.GroupKh = [0.0] * (n + 1)
    carry = col.carry
    mode = M.CalcOption[1]
    for s in range(1, S + 1):
        code_of = [0] * (n + 1)
        groups = _groups(M, col, s)
        for (first, size, c) in groups:
            for k in range(first, first + size):
                code_of[k] = c
        for (first, size, c) in groups:
            members = range(first, first + size)
            mat = [col.stage_material[k][s] for k in members]
            # thicknesses; a sublayer without soil in this stage keeps the values of the last stage
            # in which it had soil, so its drains keep a drain length
            hsum = 0.0
            khsum = 0.0
            for k, m in zip(members, mat):
                hk = col.thickness(k)
                hsum = hsum + hk
                if m != 0:
                    col.SublayerThickness[k] = hk
                    col.GroupDrainThickness[k] = 0.0
                    if soil_and_method(M, m)[0] == 1 and col.improvement[k] != 0:
                        khsum = khsum + M.MaterialTable[m][17] * hk
            for k, m in zip(members, mat):
                if m == 0 or soil_and_method(M, m)[0] != 1:
                    continue
                ck = trunc(M.MaterialTable[m][8])
                if ck in (0, 1):
                    # code 0 drains through its drains only; it still has the group as drain length
                    col.GroupDrainThickness[k] = hsum
                elif ck == 2:
                    col.GroupDrainThickness[k] = hsum / 2.0
                if col.improvement[k] != 0:
                    col.GroupKh[k] = div(khsum, hsum)
            _group_coefficients(M, col, s, members, mat, mode, carry)
            cv, ch = carry.cv, carry.ch
            heq = 0.0
            for k, m in zip(members, mat):
                if m == 0:
                    continue
                is_clay = soil_and_method(M, m)[0] == 1
                col.CoefVertical[k][s] = cv
                imp = col.improvement[k]
                if ch == 0.0 and is_clay and imp != 0:
                    # no group has set ch yet: the member's own radial coefficient
                    col.CoefRadial[k][s] = div(col.StageCurveCoef[k][s], M.ImprovementTable[imp][8])
                else:
                    col.CoefRadial[k][s] = ch
                if is_clay:
                    ck = col.StageCurveCoef[k][s]
                    if ck == 0.0:
                        heq = heq + col.thickness(k)
                    else:
                        heq = heq + sqrt(div(cv, ck)) * col.thickness(k)
            for k, m in zip(members, mat):
                if m == 0 or soil_and_method(M, m)[0] != 1:
                    continue
                if code_of[k] == 1:
                    col.DrainageLength[k][s] = heq
                elif code_of[k] == 2:
                    col.DrainageLength[k][s] = heq / 2.0


def _group_coefficients(M, col, s, members, mat, mode, carry):
    """The group's cv and ch by the coefficient mode, left in carry (which keeps them for the next
    group when the rule leaves them unchanged)."""
    if mode == 1:
        cvsum = 0.0
        chsum = 0.0
        for k, m in zip(members, mat):
            if m == 0 or soil_and_method(M, m)[0] != 1:
                continue
            cvsum = cvsum + col.StageCurveCoef[k][s]
            imp = col.improvement[k]
            if imp != 0:
                chsum = chsum + div(col.StageCurveCoef[k][s], M.ImprovementTable[imp][8])
        size = float(len(members))
        carry.cv = cvsum / size
        carry.ch = chsum / size
        return
    k = members[0] if mode == 2 else members[-1]
    m = col.stage_material[k][s]
    if m == 0 or soil_and_method(M, m)[0] != 1:
        return
    coef = col.StageCurveCoef[k][s]
    if coef == 0.0:
        return
    carry.cv = coef
    imp = col.improvement[k]
    if imp != 0:
        carry.ch = div(coef, M.ImprovementTable[imp][8])


# ---------------------------------------------------------------- drain factors

def barron_f(x):
    x2 = x * x
    return div(x2, x2 - 1.0) * ln(x) - div(3.0 * x2 - 1.0, 4.0 * x2)


def _drain_record(d, f, H, l, kh, De, dw, kw, ds, khks, ks):
    """DrainParams (16 slots, 1-based) for drain method d with influence diameter De; also returns
    (n, ne) for the report record."""
    dp = [0.0] * 16
    n = div(De, dw)
    ne = n
    if d == 1:
        dp[1] = H
        dp[2] = De
        dp[3] = barron_f(n)
    elif d == 2:
        z = l / 2.0
        fn = barron_f(n) if n < 20.0 else ln(n) - 0.75
        fs = (div(kh, ks) - 1.0) * ln(div(ds, dw))
        qw = kw * PI * (dw * dw) / 4.0
        fr = div(PI * z * (2.0 * l - z) * kh, qw)
        dp[1] = H
        dp[2] = z
        dp[3] = l
        dp[4] = kh
        dp[5] = De
        dp[6] = fn
        dp[7] = fs if f in (2, 3) else 0.0
        dp[8] = fr if f in (1, 3) else 0.0
        if f == 1:
            dp[9] = fn + fr
        elif f == 2:
            dp[9] = fn + fs
        elif f == 3:
            dp[9] = fn + fs + fr
        elif f == 0:
            dp[9] = fn
    elif d in (3, 4):
        ratio = div(l, dw)
        L = div(32.0, PI * PI) * div(kh, kw) * (ratio * ratio)
        dp[1] = H
        dp[2] = l
        dp[3] = De
        if d == 3:
            dp[4] = barron_f(n)
            dp[5] = kh
            dp[6] = L if f in (1, 3) else 0.0
            dp[7] = barron_f(n) + 0.8 * L
        else:
            if f in (2, 3):
                ne = n * power(div(ds, dw), khks - 1.0)
            dp[4] = kh
            dp[5] = barron_f(ne) if f in (2, 3) else 0.0
            dp[6] = L if f in (1, 3) else 0.0
            if f == 0:
                dp[7] = barron_f(n)
            elif f == 1:
                dp[7] = 0.8 * L
            elif f == 2:
                dp[7] = barron_f(ne)
            elif f == 3:
                dp[7] = 0.8 * L + barron_f(ne)
    return dp, n, ne


def drain_factor_helper(M, col, j, m, imp, params, zoned, report):
    """Equivalent diameter and drain factor of sublayer j's vertical drains (method 1..4 of the
    improvement set, with smear and well resistance by its flag) into params (16 slots), the three
    zone columns of composite ground into zoned[1..3] and the report record into report[1..7]."""
    T = M.ImprovementTable[imp]
    d = trunc(T[2])
    f = trunc(T[3])
    pattern = T[4]
    a = 1.128 if pattern == 1.0 else 1.05
    s = T[5]
    dw = T[6]
    kw = T[7]
    ds = T[9]
    khks = T[10]
    De = a * s
    H = col.SublayerThickness[j]
    l = col.GroupDrainThickness[j]
    kh = col.GroupKh[j]
    ks = div(M.MaterialTable[m][17], khks)
    dp, n, ne = _drain_record(d, f, H, l, kh, De, dw, kw, ds, khks, ks)
    if d in (1, 2, 3, 4):
        params[:] = dp
    if d == 1:
        vals = [De, dw, n, dp[3]]
    elif d == 2:
        vals = [De, dw, n, dp[6], dp[7], dp[8], dp[9]]
    elif d == 3:
        vals = [De, dw, n, dp[4], 0.0, dp[6], dp[7]]
    elif d == 4:
        vals = [De, dw, ne, barron_f(n) if f == 0 else 0.0, dp[5], dp[6], dp[7]]
    else:
        vals = []
    for k, v in enumerate(vals, start=1):
        report[k] = v
    if M.CalcOption[3] == 1:
        s2 = M.ImprovementExtra[imp][9]
        s3 = sqrt(s * s2)
        zoned[1] = list(params)
        zoned[1][15] = (s / 2.0) * (s / 2.0)
        De_zone = De
        for col_no, spacing in ((2, s2), (3, s3)):
            if pattern == 1.0:
                De_zone = 1.128 * spacing
            elif pattern == 2.0:
                De_zone = 1.05 * spacing
            zdp, _, _ = _drain_record(d, f, H, l, kh, De_zone, dw, kw, ds, khks, ks)
            zdp[1] = H
            half = spacing / 2.0
            zdp[15] = half * half
            zoned[col_no] = zdp


def check_drain_sets(M):
    """Every improvement set a soil layer names, with drain-factor method 1..4, needs a positive
    spacing s and diameter dw and an equivalent diameter De other than dw: otherwise its drain factor
    (of n = De/dw) is infinite or undefined. Returns the message of the first such layer, in layer
    order, or None."""
    for k in range(1, max(M.LayerCount, 0) + 1):
        i = M.LayerImprovement[k]
        if not 1 <= i <= max(M.ImprovementCount, 0):
            continue
        T = M.ImprovementTable[i]
        d = trunc(T[2])
        if not 1 <= d <= 4:
            continue
        s = T[5]
        dw = T[6]
        De = (1.128 if T[4] == 1.0 else 1.05) * s
        if not s > 0.0:
            why = 'the spacing is not positive'
        elif not dw > 0.0:
            why = 'the diameter is not positive'
        elif De == dw:
            why = 'the equivalent diameter equals the diameter'
        else:
            continue
        return ('record 6.5 (improvement set %d): drain spacing %g and diameter %g (equivalent '
                'diameter %g) give no drain factor: %s; record 2.9 (soil layer %d) uses it with '
                'drain-factor method %d' % (i, s, dw, De, why, k, d))
    return None


def new_drain_params():
    """Empty DrainParams and DrainParamsZoned work records (1-based)."""
    return [0.0] * 16, [None, [0.0] * 16, [0.0] * 16, [0.0] * 16]


# ---------------------------------------------------------------- stress reduction, sand, ratio, secondary

def stress_reduction(M, m, imp):
    """Share mu of the stress increment carried by the soil between sand or gravel compaction piles."""
    if not (m > 0 and imp > 0 and trunc(M.MaterialTable[m][1]) != 2):
        return 1.0
    T = M.ImprovementTable[imp]
    kind = trunc(T[1])
    d = T[6]
    s = T[5]
    area = div(PI / 4.0 * (d * d), s * s)
    if kind == 3:
        nc = M.ImprovementExtra[imp][0]
    elif kind == 6:
        nc = M.ImprovementExtra[imp][5]
    else:
        return 1.0
    return div(1.0, (nc - 1.0) * area + 1.0)


SAND_PRESSURES = [2.0, 3.0, 5.0, 10.0, 20.0, 30.0, 50.0, 100.0, 200.0, 300.0, 500.0]
SAND_VOID_RATIOS = [
    [0.967, 0.947, 0.922, 0.889, 0.855, 0.836, 0.811, 0.778, 0.744, 0.725, 0.700],
    [0.780, 0.760, 0.742, 0.714, 0.688, 0.678, 0.662, 0.640, 0.621, 0.611, 0.600],
    [0.586, 0.578, 0.567, 0.554, 0.540, 0.532, 0.521, 0.507, 0.493, 0.485, 0.475],
    [0.490, 0.484, 0.477, 0.467, 0.457, 0.451, 0.443, 0.433, 0.423, 0.417, 0.410],
    [0.395, 0.392, 0.388, 0.383, 0.378, 0.375, 0.372, 0.367, 0.362, 0.359, 0.355],
]


def sand_void_ratio(N, x):
    """Void ratio of sand of blow count N at pressure x, log-linear between the tabulated pressures."""
    if N < 4.0:
        cls = 0
    elif N < 10.0:
        cls = 1
    elif N < 30.0:
        cls = 2
    elif N < 50.0:
        cls = 3
    else:
        cls = 4
    e = SAND_VOID_RATIOS[cls]
    if cls <= 1 and x < 2.5:
        return 0.956 if cls == 0 else 0.769
    if cls == 2 and x < 2.0:
        return 0.586
    if x < 3.0:
        k = 0                                # [2, 3], extrapolated below 2 for dense sand
    elif x >= 300.0:
        k = 9                                # [300, 500], extrapolated beyond 500
    else:
        k = 0
        while not (SAND_PRESSURES[k] <= x < SAND_PRESSURES[k + 1]):
            k += 1
    pa, pb = SAND_PRESSURES[k], SAND_PRESSURES[k + 1]
    ea, eb = e[k], e[k + 1]
    return ea - div((ea - eb) * (ln(x) - ln(pa)), ln(pb) - ln(pa))


def sand_void_ratios(N, p0, dp):
    return sand_void_ratio(N, p0), sand_void_ratio(N, p0 + dp)


def ratio(d, values, i):
    """values[i] / d for the ratio curves; a numerator below 1e-4 in magnitude is zeroed in the
    caller's array, a zero denominator taken as 1e-20, and the ratio clamped to +-100."""
    if d == 0.0:
        d = RATIO_ZERO_DENOMINATOR
    if abs(values[i]) < 0.0001:
        values[i] = 0.0
    r = values[i] / d
    if abs(r) > 99.9999:
        r = math.copysign(100.0, r)
    return r


def secondary_compression(M, col, m, j, thickness):
    """Secondary settlement of sublayer j over the time ratio of its material."""
    row = M.MaterialTable[m]
    if abs(row[15]) < SECONDARY_RATIO_MIN:
        col.SecondarySettlement[j] = 0.0
    else:
        col.SecondarySettlement[j] = row[14] * thickness * log10(row[15])
