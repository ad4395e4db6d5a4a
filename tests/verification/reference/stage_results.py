"""Per-stage results of the reference: stage re-timing to a target degree of consolidation at the
control point, the strength increase of soil elements, and the stresses reduced for compaction piles.

Array convention as in consolidation_shared: `Name`(a, b, c) is M.Name[c][b][a], 1-based;
`StageTable`(k, s) is M.StageTable[s][k] (k = 1 start day, 2 end day, 3 code), with a column
StageCount + 1 that receives the times computed after the last stage.

Run state kept in the model for the whole run (set by init_run_state before the point loop):
  InputStageTimes  the start and end days of every stage as they stood at the first schedule step
                   (the input durations and gaps), columns 1..StageCount + 1
  SchedulePass     passes of the point loop so far (counted at point 1)
  RepeatFlag       1 while another pass over all points is needed
The control point's settlement curves are read back from the point curve area (CurveArea below)
at the byte offset the result file gives them, as reading the file would.
"""

import bisect
import math
import struct

import consolidation_shared as shared

PI = 3.141592653589793
NO_TARGET = 1e-10             # a target fraction at or below this is no target
PC_ZERO = 1e-12               # a preconsolidation pressure below this is taken from OCR x sigma0


# ---------------------------------------------------------------- point curve area

class CurveArea(list):
    """The part of the result file that holds the point curves, as the list of curves in file order:
    written from a position that a new pass over the points rewinds to the start, so the later pass
    overwrites the earlier one in place. Values are found by their byte offset within the area."""

    def __init__(self):
        super().__init__()
        self.pos = 0              # index of the next curve to write
        self.starts = []          # byte offset of each curve within the area

    def append(self, chunk):
        if self.pos < len(self):
            if len(chunk) != len(self[self.pos]):
                raise RuntimeError('curve %d rewritten with %d bytes instead of %d' %
                                   (self.pos + 1, len(chunk), len(self[self.pos])))
            self[self.pos] = chunk
        else:
            start = self.starts[-1] + len(self[-1]) if self else 0
            super().append(chunk)
            self.starts.append(start)
        self.pos += 1

    def rewind(self):
        self.pos = 0

    def real_at(self, offset):
        c = bisect.bisect_right(self.starts, offset) - 1
        if c < 0 or offset + 8 > self.starts[c] + len(self[c]):
            raise IndexError('curve value at byte %d lies outside the curves written' % offset)
        return struct.unpack_from('<d', self[c], offset - self.starts[c])[0]

    def __iter__(self):
        # every pass writes the same curves, so the last pass ends where the area ends
        if self.pos != len(self):
            raise RuntimeError('the last pass wrote %d curves of %d' % (self.pos, len(self)))
        return super().__iter__()


def init_run_state(M):
    M.InputStageTimes = None
    M.SchedulePass = 0
    M.RepeatFlag = 0


# ---------------------------------------------------------------- stage schedule

def settlement_curve_value(M, i, k, j, p):
    """Value i of the settlement curve (the first of the three) of sublayer j of point p after
    stage k, from where the point solver wrote it."""
    NT = M.TimePointCount
    S = M.StageCount
    Q = 0
    for q in range(1, p):
        Q += M.SublayerCount[q]
    offset = 8 * (3 * NT * (S * (Q + j - 1) + (k - 1)) + (i - 1))
    return M.PointCurves.real_at(offset)


def _stage_target_time(M, p, k, e):
    """First whole day at or after the end e of stage k at which the point's average degree of
    consolidation under stage k reaches the target (the last time point when it never does);
    None when no time point lies at or after e."""
    T = M.StageTargetDegree[k] / 100.0
    n = M.SublayerCount[p]
    cfs = M.CumFinalSettlementByStage[p]
    sfin = 0.0
    for j in range(1, n + 1):
        sfin = sfin + cfs[j][k]
    NT = M.TimePointCount
    for i in range(1, NT + 1):
        ti = shared.trunc(M.TimeAxis[i])
        scur = 0.0
        for j in range(1, n + 1):
            scur = scur + settlement_curve_value(M, i, k, j, p)
        U = shared.div(scur, sfin)
        if e <= ti and (U >= T or i == NT):
            return ti
    return None


def _day(v):
    """A sum of stage days (formed in wide integers) saturated to the 32-bit range, where stage days
    live; days read out of range are the smallest 32-bit integer, so such sums occur."""
    return min(max(v, -2 ** 31), 2 ** 31 - 1)


def _retime(M, p):
    """Times of stages 2..StageCount + 1 from the control point's curves of this pass. Stages whose
    predecessor was timed in an earlier pass keep their times; the others start when the target
    after the previous stage is reached, or after the input gap when that stage has no target."""
    S = M.StageCount
    ST = M.StageTable
    IN = M.InputStageTimes
    cap = shared.trunc(M.AnalysisDuration)
    for k in range(1, S + 1):
        e = ST[k][2]
        in_start, in_end = IN[k + 1][1], IN[k + 1][2]
        if k < M.SchedulePass:
            s1, e1 = ST[k + 1][1], ST[k + 1][2]
        elif M.StageTargetDegree[k] / 100.0 <= NO_TARGET:
            s1 = _day(e + (in_start - IN[k][2]))
            e1 = _day(in_end + s1 - in_start)
        else:
            t = _stage_target_time(M, p, k, e)
            if t is None:
                s1, e1 = ST[k + 1][1], ST[k + 1][2]
            else:
                s1 = t
                e1 = _day(t + (in_end - in_start))
        # never before the previous stage ends; a stage pushed back keeps its construction period
        start = max(s1, e)
        end = max(e1, _day(start + (in_end - in_start)))
        if start > M.AnalysisDuration:
            start = cap
        if end > M.AnalysisDuration:
            end = cap
        ST[k + 1][1] = start
        ST[k + 1][2] = end


def adjust_schedule(M, p):
    """Schedule step after the solver of point p: counts the passes, asks for another pass while
    targets are set and passes remain, and at the control point re-times the stages."""
    S = max(M.StageCount, 0)
    if M.InputStageTimes is None:
        M.InputStageTimes = [None] + [[0, M.StageTable[s][1], M.StageTable[s][2]]
                                      for s in range(1, S + 2)]
    if p == 1:
        M.SchedulePass += 1
    R = 0.0
    for s in range(1, S + 1):
        R = R + M.StageTargetDegree[s]
    if R < 1.0 or M.SchedulePass == M.StageCount:
        M.RepeatFlag = 0
        return
    M.RepeatFlag = 1
    if p != M.ControlPoint:
        return
    if M.MethodSwitch not in (1, 2):
        return                     # no solver ran: there are no curves to time the stages by
    _retime(M, p)


# ---------------------------------------------------------------- strength increase

def _cu_max(cu, prev):
    """The stored strength never drops below the previous stage's."""
    return prev if cu < prev else cu


def element_strength(M, e):
    """Undrained strength cu and friction angle of soil element e after every stage, from its
    representative sub-element (the first one of its own layer) and the degree of consolidation
    the element reached at each stage end."""
    S = max(M.StageCount, 0)
    n = M.ElementSublayerCount[e]
    r = 0
    for j in range(1, n + 1):
        if M.ElementSublayerLayer[e][j] == e:
            r = j
            break
    if r == 0:
        return                     # no sub-element of its own layer: the results stay zero
    increase = M.LayerKind[e] == 1
    imp = M.ElementSublayerImprovement[e][r]
    kind = shared.trunc(M.ImprovementTable[imp][1]) if imp > 0 else 0
    sigma0 = M.ElementInitialStress[e][r]
    cu_tab = M.ElementCuByStage[e]
    phi_tab = M.ElementPhiByStage[e]
    U_tab = M.ElementStageDegree[e]
    cu0 = 0.0
    a_s = 0.0
    for s in range(1, S + 1):
        m = M.StageMatElem[e][r][s]
        if m == 0:
            continue               # no soil in this stage: nothing stored
        row = M.MaterialTable[m]
        cu0 = row[20]
        phi0 = row[21]
        a_s = 0.0
        if not increase or shared.trunc(row[1]) != 1:
            cu_tab[s] = cu0
            phi_tab[s] = phi0
            continue
        pc = row[6]
        if abs(pc) < PC_ZERO:
            pc = row[7] * sigma0
        if M.MethodSwitch == 2:
            p0 = M.ElementStartStress[e][r][s]
            d = M.ElementStressIncrement[e][r][s]
        else:
            p0 = sigma0
            d = M.ElementCumStress[e][r][s]
        U = U_tab[s]
        if kind not in (3, 6):
            cu = (p0 + d - pc) * row[13] * U + cu0
            phi = phi0
        else:
            X = M.ImprovementExtra[imp]
            if X[4] != 1.0:
                continue           # pile set without composite strength: nothing stored
            nc, phip = (X[0], X[1]) if kind == 3 else (X[5], X[6])
            T = M.ImprovementTable[imp]
            sp = T[5]
            area = sp * sp if T[4] == 1.0 else sp * sp * shared.sqrt(3.0) * 0.5
            dp = T[6]
            a_s = shared.div(PI * (dp * dp) * 0.25, area)
            mu_c = shared.div(1.0, (nc - 1.0) * a_s + 1.0)
            mu_s = shared.div(nc, (nc - 1.0) * a_s + 1.0)
            # the soil between the piles carries mu_c of the load; the piles add friction
            cu = (1.0 - a_s) * ((mu_c * d + p0 - pc) * row[13] * U + cu0)
            phi = math.atan(_tan(phip * PI / 180.0) * mu_s * a_s) * 180.0 / PI
        cu_tab[s] = _cu_max(cu, cu0 if s == 1 else cu_tab[s - 1])
        phi_tab[s] = phi
    if S >= 1:
        M.ElementPhiFirst[e] = phi_tab[1]
    if not increase:
        M.ElementCuBase[e] = cu_tab[1] if S >= 1 else 0.0
    else:
        # base strength of the composite ground: the soil share of the last stage with soil
        M.ElementCuBase[e] = (1.0 - a_s) * cu0 if kind in (3, 6) else cu0


def _tan(x):
    """tan with IEEE semantics (NaN for an infinite or NaN angle)."""
    if x != x or x in (math.inf, -math.inf):
        return math.nan
    return math.tan(x)


# ---------------------------------------------------------------- reduced stresses

def _reduce(M, cum, inc, n, mats, imps):
    S = max(M.StageCount, 0)
    method = M.MethodSwitch
    if method not in (1, 2):
        return
    for j in range(1, n + 1):
        mu = shared.stress_reduction(M, mats[j], imps[j])
        c = cum[j]
        if method == 1:
            for s in range(1, S + 1):
                c[s] = mu * c[s]
        else:
            # a running sum of the reduced increments, so removals lower it
            for s in range(1, S + 1):
                c[s] = mu * inc[j][s] if s == 1 else mu * inc[j][s] + c[s - 1]


def reduce_point_stresses(M, p):
    """Cumulative stresses of point p's sublayers as carried by the soil between compaction piles
    (composite-ground mode only)."""
    if M.CalcOption[3] != 1:
        return
    _reduce(M, M.CumStress[p], M.StressIncrement[p], M.SublayerCount[p],
            M.SublayerMaterial[p], M.SublayerImprovement[p])


def reduce_element_stresses(M, e):
    """The same for the sub-elements of soil element e, in every mode."""
    _reduce(M, M.ElementCumStress[e], M.ElementStressIncrement[e], M.ElementSublayerCount[e],
            M.ElementSublayerMaterial[e], M.ElementSublayerImprovement[e])


# ---------------------------------------------------------------- input rule

def check_pile_patterns(M):
    """A compaction-pile set with composite strength needs a square (1) or triangular (2) pattern:
    its pile area ratio is undefined otherwise. Returns the message of the first offending set."""
    for i in range(1, max(M.ImprovementCount, 0) + 1):
        T = M.ImprovementTable[i]
        if shared.trunc(T[1]) in (3, 6) and M.ImprovementExtra[i][4] == 1.0 \
                and T[4] not in (1.0, 2.0):
            return ('improvement set %d: composite-strength compaction piles need pattern 1 or 2, '
                    'not %d' % (i, shared.trunc(T[4])))
    return None
