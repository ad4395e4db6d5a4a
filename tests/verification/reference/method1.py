"""Method 1 of the reference: the equivalent-time consolidation model.

Degree-of-consolidation functions (Terzaghi vertical, Barron radial, their
combination and the zoned composite-ground mean), the equivalent time with
which a later stage's curve is entered, the rebound of a removal stage, the
drain time-shift search that makes a drained sublayer's curve continuous at a
stage change, and the two stage solvers built on them: the calculation-point
solver (one time march per sublayer and curve stage K, three curves each) and
the soil-element solver (one march per sub-element through all stages, two
curves each).

Hooked into analysis.py: with MethodSwitch = 1 it calls solve_point(M, p) for
every calculation point and then solve_element(M, e) for every soil element.
The first call keeps a `Method1Run` in M.Method1 with the state that lasts the
whole run (the time-shift search and the element solver's saved curves). The
solvers work on the column views of consolidation_shared, call its helpers
(coefficients, drain factors, stress reduction, sand void ratios, ratio,
secondary compression), fill the result arrays the result file reads and
append their curves through analysis.append_curve.

Every formula is evaluated left to right as written, with IEEE semantics
(a zero divisor gives an infinity or NaN, the logarithm of 0 is -inf), so the
bytes match a compiled implementation that evaluates the same expressions.
"""

import math
import sys

import analysis
import consolidation_shared as shared

PI = 3.141592653589793
F32_1E5 = 9.999999747378752e-06      # single-precision 1.0e-5: continuity tolerance


# ---------------------------------------------------------------- IEEE arithmetic

# The shared IEEE helpers, under the names this module's formulas use.
fdiv = shared.div
fsqrt = shared.sqrt
flog10 = shared.log10
flog = shared.ln
fexp = shared.exp


def fpow(a, b):
    try:
        return a ** b
    except OverflowError:
        return math.inf
    except ZeroDivisionError:
        return math.inf


def trunc_int(x):
    """Conversion of a real to an integer by truncation toward zero."""
    return int(x)


def half_toward_zero(a):
    """Integer division by 2 rounding toward zero."""
    q = abs(a) // 2
    return q if a >= 0 else -q


# ---------------------------------------------------------------- building blocks

def vertical_degree(T):
    """Terzaghi's vertical degree: the parabolic form for small degrees, the
    logarithmic form once the parabolic estimate exceeds 0.53. A negative T (a
    time before the reference time) or NaN (0/0: no drainage length at time 0)
    gives 0; -0 keeps its sign."""
    if T < 0.0 or T != T:
        return 0.0
    u = fsqrt(fdiv(4.0 * T, PI))
    if u > 0.53:
        u = 1.0 - fpow(10.0, fdiv(1.781 - T, 0.933)) / 100.0
    return u


def radial_degree(Th, F):
    """Barron's radial degree for an equal-strain drain with drain factor F."""
    return 1.0 - fexp(fdiv(-8.0 * Th, F))


# Position of the equivalent diameter De and the drain factor F in a 15-real
# drain record, by drain-factor method.
DE_AT = {1: 2, 2: 5, 3: 3, 4: 3}
F_AT = {1: 3, 2: 9, 3: 7, 4: 7}


def drain_method(M, imp):
    if imp == 0:
        return 0
    return trunc_int(M.ImprovementTable[imp][2])


def improvement_kind(M, imp):
    if imp == 0:
        return 0
    return trunc_int(M.ImprovementTable[imp][1])


def load_time(t, ts, te):
    """Time argument during construction: half the elapsed construction time."""
    return (t - ts) / 2.0


def after_time(t, ts, te):
    """Time argument after construction: measured from the middle of the period."""
    return t - (ts + te) / 2.0


def _loading_rule(M, d, tau, teq, tshift, cv, ch, hdr, rec):
    """Rules 1 (no drain) and 2 (drains) of the loading family for one record."""
    if d == 0:
        T = fdiv((tau + teq) * cv, hdr * hdr)
        return vertical_degree(T)
    if 1 <= d <= 4:
        De = rec[DE_AT[d]]
        F = rec[F_AT[d]]
        Th = fdiv((tau + teq + tshift) * ch, De * De)
        Uh = radial_degree(Th, F)
        if M.CalcOption[0] == 2:
            T = fdiv((tau + teq + tshift) * cv, hdr * hdr)
            Uv = 0.0 if T <= 0.0 else vertical_degree(T)
            return 1.0 - (1.0 - Uh) * (1.0 - Uv)
        return Uh
    # an unknown drain-factor method gives no consolidation
    return 0.0


def _removal_rule(M, d, tau, teq, trb, cv, ch, hdr, rec):
    """Removal twin: the rebound shift is added with and without drains, and
    drains use the radial degree alone."""
    if d == 0:
        T = fdiv((tau + teq + trb) * cv, hdr * hdr)
        return vertical_degree(T)
    if 1 <= d <= 4:
        De = rec[DE_AT[d]]
        F = rec[F_AT[d]]
        Th = fdiv((tau + teq + trb) * ch, De * De)
        return radial_degree(Th, F)
    return 0.0


def _zone_mean(U, DPZ):
    """Weighted mean of the three drain zones; the third zone counts twice."""
    w1, w2, w3 = DPZ[1][15], DPZ[2][15], DPZ[3][15]
    return fdiv(U[1] * w1 + U[2] * w2 + 2.0 * U[3] * w3, w1 + w2 + 2.0 * w3)


def _loading_degree(M, imp, tau, teq, tshift, cv, ch, hdr, DP, DPZ, ETZ):
    d = drain_method(M, imp)
    mode = M.CalcOption[3]
    if mode == 0:
        return _loading_rule(M, d, tau, teq, tshift, cv, ch, hdr, DP)
    if mode == 1:
        if improvement_kind(M, imp) == 4:
            U = [None] + [_loading_rule(M, d, tau, ETZ[z], tshift, cv, ch, hdr, DPZ[z])
                          for z in (1, 2, 3)]
            return _zone_mean(U, DPZ)
        return _loading_rule(M, d, tau, ETZ[1], tshift, cv, ch, hdr, DPZ[1])
    # an unknown composite-ground switch gives no consolidation
    return 0.0


def _removal_degree(M, imp, tau, teq, trb, cv, ch, hdr, DP, DPZ, ETZ, RSZ):
    d = drain_method(M, imp)
    mode = M.CalcOption[3]
    if mode == 0:
        return _removal_rule(M, d, tau, teq, trb, cv, ch, hdr, DP)
    if mode == 1:
        if improvement_kind(M, imp) == 4:
            U = [None] + [_removal_rule(M, d, tau, ETZ[z], RSZ[z], cv, ch, hdr, DPZ[z])
                          for z in (1, 2, 3)]
            return _zone_mean(U, DPZ)
        return _removal_rule(M, d, tau, ETZ[1], RSZ[1], cv, ch, hdr, DPZ[1])
    return 0.0


# ---------------------------------------------------------------- degree functions

def U_load(M, imp, t, ts, te, teq, cv, ch, hdr, DP, DPZ, ETZ, tshift):
    return _loading_degree(M, imp, load_time(t, ts, te), teq, tshift, cv, ch, hdr, DP, DPZ, ETZ)


def U_after(M, imp, t, ts, te, teq, cv, ch, hdr, DP, DPZ, ETZ, tshift):
    return _loading_degree(M, imp, after_time(t, ts, te), teq, tshift, cv, ch, hdr, DP, DPZ, ETZ)


U_next = U_after


def U_unload(M, imp, t, ts, te, teq, cv, ch, hdr, DP, DPZ, ETZ, trb, RSZ):
    return _removal_degree(M, imp, load_time(t, ts, te), teq, trb, cv, ch, hdr, DP, DPZ, ETZ, RSZ)


def U_unload_after(M, imp, t, ts, te, teq, cv, ch, hdr, DP, DPZ, ETZ, trb, RSZ):
    return _removal_degree(M, imp, after_time(t, ts, te), teq, trb, cv, ch, hdr, DP, DPZ, ETZ,
                           RSZ)


U_unload_next = U_unload_after


# ---------------------------------------------------------------- equivalent time

def _invert_vertical(Ur, L, c):
    """Time at which the vertical degree reaches Ur for path length L and
    coefficient c (both forms of the vertical degree inverted); a coefficient of
    exactly 0 gives 0 instead of an infinite or undefined time."""
    if c == 0.0:
        return 0.0
    if Ur <= 0.53:
        return fdiv(L * L * PI * (Ur * Ur), 4.0 * c)
    return fdiv(L * L * (1.781 - 0.933 * flog10(100.0 - 100.0 * Ur)), c)


def equivalent_time(M, imp, S, Sprev, cv, ch, hdr, DP, DPZ, ETZ):
    """Time on the new stage's own curve at which its settlement equals the
    settlement already reached. Fills ETZ in composite-ground mode."""
    r = fdiv(Sprev, S) if S > 0.0 else math.nan
    Ur = r if (S > 0.0 and r < 1.0) else 0.9999
    d = drain_method(M, imp)
    if d == 0:
        teq = _invert_vertical(Ur, hdr, cv)
    elif 1 <= d <= 4:
        teq = _invert_vertical(Ur, DP[DE_AT[d]], ch)
    else:
        teq = 0.0
    if M.CalcOption[3] == 1:
        if improvement_kind(M, imp) == 4:
            for z in (1, 2, 3):
                if d == 0:
                    ETZ[z] = _invert_vertical(Ur, hdr, cv)
                elif 1 <= d <= 4:
                    ETZ[z] = _invert_vertical(Ur, DPZ[z][DE_AT[d]], ch)
                else:
                    ETZ[z] = 0.0
        else:
            ETZ[1] = teq
    return teq


# ---------------------------------------------------------------- rebound

def _rebound_time(d, Srb, S, ts, te, teq, cv, ch, hdr, rec):
    """Time argument at which the removal curve passes through Srb (an
    unknown drain-factor method gives the stage start: no shift). A coefficient
    of exactly 0 drops the term divided by it."""
    if Srb <= 0.0:
        return (ts + te) / 2.0 - teq
    Up = fdiv(Srb, S)
    if d == 0:
        if cv == 0.0:
            return (ts + te) / 2.0 - teq
        return fdiv(Up * Up * PI * (hdr * hdr), 4.0 * cv) + (ts + te) / 2.0 - teq
    if 1 <= d <= 4:
        if ch == 0.0:
            return (ts + te) / 2.0 - teq
        De = rec[DE_AT[d]]
        F = rec[F_AT[d]]
        return fdiv(-(De * De) * F, 8.0 * ch) * flog(1.0 - Up) + (ts + te) / 2.0 - teq
    return ts


def stage_value(table, j, s):
    """Value of a per-stage table for stage s; stage 0 (before the first stage) reads 0."""
    return table[j][s] if s >= 1 else 0.0


def rebound(M, col, j, s, imp, S, Sprev, ts, te, teq, cv, ch, hdr, DP, DPZ, ETZ, RSZ):
    """Rebound of a removal stage s from the base material's swelling data.
    Returns (Srb, trb, held): held means the removal curve never comes down to
    Srb (it is at or above the removal stage's final settlement), so the curve
    is held at Srb; trb is None then."""
    m = col.material[j]
    H = col.thickness(j)
    Hp = H - Sprev
    e = stage_value(col.VoidRatioAtEnd, j, s - 1)
    method = trunc_int(M.MaterialTable[m][2]) if m != 0 else 0
    if method == 1:
        Cs = M.MaterialTable[m][12]
        p0 = col.InitialStress[j]
        R = fdiv(Cs * Hp, 1.0 + e) * shared.log10_ratio(p0 + stage_value(col.CumStress, j, s - 1),
                                                        p0 + col.CumStress[j][s])
    elif method == 2:
        R = fdiv(col.VoidRatioAtEnd[j][s] - e, 1.0 + e) * Hp
    else:
        # a material without swelling data rebounds nothing
        R = 0.0
    Srb = Sprev - R
    if Srb >= S or (S == 0.0 and Srb > 0.0):
        return Srb, None, True
    d = drain_method(M, imp)
    trb = _rebound_time(d, Srb, S, ts, te, teq, cv, ch, hdr, DP) - ts
    if M.CalcOption[3] == 1:
        if improvement_kind(M, imp) == 4:
            for z in (1, 2, 3):
                RSZ[z] = _rebound_time(d, Srb, S, ts, te, ETZ[z], cv, ch, hdr, DPZ[z]) - ts
            trb = RSZ[3]
        else:
            RSZ[1] = trb
    return Srb, trb, False


# ---------------------------------------------------------------- time-shift search

class ShiftSearch:
    """Integer search for the drain time shift that makes a drained clay's
    curve meet, one day after a stage starts, the settlement the previous stage
    reached there: first 100-day strides in the direction the mismatch asks
    for, then bisection. Its state lasts the whole run; the caller resets only
    the last value at each stage change."""

    def __init__(self):
        self.c = 0
        self.lo = 0
        self.hi = 0
        self.phase = 0
        self.v = 0
        self.prev = 0.0

    def step(self, dS, tshift, n, flag, duration):
        if n == 0:
            self.phase = 0
            if dS > 0.0:
                self.c, self.lo, self.hi = -100, -200, 0
            elif dS < 0.0:
                self.c, self.lo, self.hi = 100, 0, 200
            bisect = False
        elif self.phase == 0:
            self.c = trunc_int(tshift)
            if self.prev > 0.0 and dS > 0.0:
                self.c -= 100
                self.lo -= 100
                self.hi -= 100
            elif self.prev < 0.0 and dS < 0.0:
                self.c += 100
                self.lo += 100
                self.hi += 100
            else:
                self.phase = 1
            if abs(self.c) >= trunc_int(0.5 * duration):
                self.phase = 1
            bisect = self.phase == 1
        else:
            bisect = True
        if bisect:
            if dS < 0.0:
                self.lo = self.c
                self.c = half_toward_zero(self.c + self.hi)
                if abs(self.c - self.hi) <= 1:
                    self.hi += 1
            elif dS > 0.0:
                self.hi = self.c
                self.c = half_toward_zero(self.c + self.lo)
                if abs(self.c - self.lo) <= 1:
                    self.lo += 1
        r = self.c
        if abs(self.c - self.v) <= 2 and dS >= 0.0 and n > 0:
            flag = True
            r = self.v
        n += 1
        if n > 100:
            flag = True
            tshift = float(self.v)
        else:
            tshift = float(r)
        self.v = self.c
        self.prev = dS
        return tshift, n, flag


# ---------------------------------------------------------------- final settlements

def final_settlement(M, col, j, s):
    """Final (end-of-primary) settlement of sublayer j under the cumulative load
    of stage s, by soil type and settlement method, before the sand hold rule."""
    m = col.stage_material[j][s]
    if m == 0:
        return 0.0
    row = M.MaterialTable[m]
    soil = trunc_int(row[1])
    method = trunc_int(row[2])
    Cc, Cr, N, pc, OCR = row[3], row[4], row[5], row[6], row[7]
    H = col.thickness(j)
    p0 = col.InitialStress[j]
    dp = col.CumStress[j][s]
    if abs(pc) < 1e-12:
        pc = OCR * p0
    imp = col.improvement[j]
    mu = shared.stress_reduction(M, m, imp)
    # compaction piles carry part of the load in composite ground
    reduced = M.CalcOption[3] == 1 and improvement_kind(M, imp) in (3, 6)
    dpr = mu * dp if reduced else dp
    e0 = col.VoidRatioAtStart[j][s]
    e1 = col.VoidRatioAtEnd[j][s]
    S = 0.0
    if soil == 1:
        if method == 1:
            if p0 >= pc:
                S = fdiv(Cc * H, 1.0 + e0) * shared.log10_ratio(p0 + dpr, p0)
            elif p0 + dp <= pc:
                S = fdiv(Cr * H, 1.0 + e0) * shared.log10_ratio(p0 + dpr, p0)
            else:
                # recompression up to pc, virgin compression beyond
                S = (fdiv(Cr * H, 1.0 + e0) * shared.log10_ratio(pc, p0)
                     + fdiv(Cc * H, 1.0 + e0) * shared.log10_ratio(p0 + dpr, pc))
        elif method == 2:
            S = fdiv(e0 - e1, 1.0 + e0) * H
        elif method == 3:
            S = col.StageMv[j][s] * dpr * H
    elif soil == 2:
        if method == 1:
            S = fdiv(0.4 * p0 * 0.1, N) * H * 100.0 * shared.log10_ratio(p0 + dp, p0) / 100.0
            if N < 1e-10:
                # announced: the run goes on with the infinite or undefined value
                sys.stdout.write(' CHECK N VALUE\n')
        elif method == 2:
            ea, eb = shared.sand_void_ratios(N, p0, dp)
            S = fdiv(ea - eb, 1.0 + ea) * H
    return S


def final_settlements(M, col):
    """S(s) of every sublayer and stage into col.FinalSettlementByStage, with the
    sand hold rule: sand does not settle further under a removal, nor under a
    load no larger than an earlier stage's."""
    SC = M.StageCount
    FS = col.FinalSettlementByStage
    for j in range(1, col.n + 1):
        for s in range(1, SC + 1):
            m = col.stage_material[j][s]
            S = final_settlement(M, col, j, s)
            if m != 0 and trunc_int(M.MaterialTable[m][1]) == 2:
                sign = M.StageTable[s][3]
                before = FS[j][s - 1] if s > 1 else 0.0
                if sign < 0:
                    S = before
                elif sign > 0 and s > 1:
                    for k in range(1, s):
                        if col.CumStress[j][k] > col.CumStress[j][s] - 1e-7:
                            S = before
                            break
            FS[j][s] = S


def not_consolidated(M, m):
    """A sublayer without material, without a settlement method, or whose N
    value is above the limit of its soil type has no consolidation curve."""
    if m == 0:
        return True
    row = M.MaterialTable[m]
    soil = trunc_int(row[1])
    if trunc_int(row[2]) == 0:
        return True
    if soil == 1 and row[5] > M.CalcOption[7]:
        return True
    if soil == 2 and row[5] > M.CalcOption[8]:
        return True
    return False


# ---------------------------------------------------------------- the time march

class March:
    """Time march of one sublayer: at a point for one curve stage K, in a soil
    element through all stages. Holds the per-march and per-stage state; every
    march starts at t = 0 in stage 1 with St and Sprev at 0."""

    def __init__(self, run, col, j, SES):
        self.run = run
        self.M = run.M
        self.col = col
        self.j = j
        self.FS = col.FinalSettlementByStage
        self.SES = SES
        self.DP, self.DPZ, self.ETZ, self.RSZ = run.DP, run.DPZ, run.ETZ, run.RSZ
        self.imp = col.improvement[j]
        self.t = 0.0
        self.s = 1
        self.tshift = 0.0
        self.teq = 0.0
        self.eq_done = False     # equivalent time (and rebound) of the stage computed
        self.held = False        # rebound flag: the removal curve is held at Srb
        self.n = 0               # shift iteration count
        self.cont = False        # continuity flag
        self.mismatch = False
        self.mode = 0
        self.saved_t = 0.0
        self.St = 0.0
        self.Sprev = 0.0
        self.Srb = 0.0
        self.trb = 0.0
        self.tn = 0.0
        self.S = 0.0
        self.soil = 0            # soil type and drain method of the material in use
        self.d = 0

    def stage_data(self):
        M = self.M
        s = self.s
        self.ts = float(M.StageTable[s][1])
        self.te = float(M.StageTable[s][2])
        if s < M.StageCount:
            self.tn = float(M.StageTable[s + 1][1])
        self.S = self.FS[self.j][s]
        self.cv = self.col.CoefVertical[self.j][s]
        self.ch = self.col.CoefRadial[self.j][s]
        self.hdr = self.col.DrainageLength[self.j][s]

    def _args(self, t):
        return (self.M, self.imp, t, self.ts, self.te, self.teq, self.cv, self.ch, self.hdr,
                self.DP, self.DPZ, self.ETZ)

    def _equivalent_time(self):
        self.teq = equivalent_time(self.M, self.imp, self.S, self.Sprev, self.cv, self.ch,
                                   self.hdr, self.DP, self.DPZ, self.ETZ)

    def _ramp(self, X):
        """Linear growth from Sprev to X over the construction period; a stage
        without construction period is complete at once."""
        if self.te == self.ts:
            return X
        return (X - self.Sprev) * (self.t - self.ts) / (self.te - self.ts) + self.Sprev

    def settlement(self):
        """St at the current time by the sign of the active stage."""
        M = self.M
        s = self.s
        sign = M.StageTable[s][3]
        t, ts, te, S = self.t, self.ts, self.te, self.S
        clay = self.soil == 1
        sand = self.soil == 2
        if sign > 0 and s == 1:
            self.teq = 0.0
            self.ETZ[1] = self.ETZ[2] = self.ETZ[3] = 0.0
            if t <= te:
                # the first load grows from day 0 (not from ts), so its ramp has
                # no length when te = 0: the load is then placed at once
                complete = te == 0.0
                if clay:
                    U = U_load(*self._args(t), self.tshift)
                    self.St = S * U if complete else S * U * t / te
                elif sand:
                    self.St = S if complete else S * t / te
            elif clay:
                self.St = S * U_after(*self._args(t), self.tshift)
            elif sand:
                self.St = S
        elif sign > 0:
            if clay and not self.eq_done:
                self._equivalent_time()
                self.eq_done = True
            if t <= te:
                if clay:
                    self.St = self._ramp(S * U_load(*self._args(t), self.tshift))
                elif sand:
                    self.St = self._ramp(S)
            elif clay:
                self.St = S * U_after(*self._args(t), self.tshift)
            elif sand:
                self.St = S
        elif sign < 0 and clay:
            if not self.eq_done:
                self._equivalent_time()
                Srb, trb, held = rebound(M, self.col, self.j, s, self.imp, S, self.Sprev, ts, te,
                                         self.teq, self.cv, self.ch, self.hdr, self.DP, self.DPZ,
                                         self.ETZ, self.RSZ)
                self.Srb = Srb
                self.held = held
                if not held:
                    self.trb = trb
                self.eq_done = True
            if self.held:
                self.St = self.Srb
            elif t <= te:
                self.St = self._ramp(S * U_unload(*self._args(t), self.trb, self.RSZ))
            else:
                self.St = S * U_unload_after(*self._args(t), self.trb, self.RSZ)

    def compute_step(self):
        """St of the current time step. In the first step of a later loading
        stage of a drained clay the drain time shift is searched for first, so
        that the curve one day after the stage start meets the settlement the
        previous stage reached; the step itself then runs at its own time."""
        self.stage_data()
        applies = (self.soil == 1 and self.d > 0 and self.s > 1
                   and self.M.StageTable[self.s][3] > 0)
        if applies and not self.cont and self.mode == 0:
            self.saved_t = self.t
            self.t = self.ts + 1.0
            self.mode = 1
        self.settlement()
        if applies and not self.cont:
            target = self.SES[self.s - 1]
            while not self.cont:
                dS = self.St - target
                if 0.0 <= dS <= F32_1E5:
                    self.cont = True
                    break
                self.mismatch = True
                self.tshift, self.n, self.cont = self.run.search.step(
                    dS, self.tshift, self.n, self.cont, self.M.AnalysisDuration)
                self.settlement()
        if applies and self.cont and self.mode == 1:
            self.t = self.saved_t
            self.mode = 2
            self.settlement()

    def store(self, i, k0, out, ratio_a, saved, time_axis):
        """Store St (before the start of the curve's stage the previous curve's
        value), advance the time, and form the ratio to the active stage's S."""
        out[i] = self.St if i > k0 else saved[i]
        if time_axis is not None:
            time_axis[i] = self.t
        self.t = self.t + self.M.TimeStep
        ratio_a[i] = shared.ratio(self.S, out, i)

    def stage_change(self):
        """Settlement the active stage reaches at the next stage's start, which
        the next stage starts from; the per-stage state is reset."""
        sign = self.M.StageTable[self.s][3]
        if self.soil == 1:
            if sign > 0:
                self.Sprev = self.S * U_next(*self._args(self.tn), self.tshift)
            elif sign < 0:
                if self.held:
                    self.Sprev = self.Srb
                else:
                    self.Sprev = self.S * U_unload_next(*self._args(self.tn), self.trb, self.RSZ)
            self.eq_done = False
            self.cont = False
            self.mismatch = False
            self.mode = 0
            self.n = 0
            self.run.search.v = 0
            self.tshift = 0.0
            self.held = False
        elif self.soil == 2 and sign != 0:
            self.Sprev = self.St
        self.SES[self.s] = self.Sprev
        self.s += 1


# ---------------------------------------------------------------- the solvers

def stage_material(col, j, s, SC):
    """Material of sublayer j in stage s; a model without stages has none."""
    return col.stage_material[j][s] if s <= SC else 0


def _curve(nt):
    return [0.0] * (nt + 1)


class Method1Run:
    """Run-wide method-1 state: the time-shift search (used by the point solver
    and then by the element solver, in run order) and the element solver's
    saved curves, which carry from one sub-element and element to the next."""

    def __init__(self, M):
        self.M = M
        self.search = ShiftSearch()
        self.element_saved = None
        self._begin_call()

    def _begin_call(self):
        # work records of one solver call
        self.DP, self.DPZ = shared.new_drain_params()
        self.ETZ = [0.0] * 4
        self.RSZ = [0.0] * 4

    def _drain_data(self, col, j, m):
        """Drain records of an improved clay sublayer into DP and DPZ, its report
        record into the drain-factor store; d = 0 and a zero record otherwise."""
        M = self.M
        imp = col.improvement[j]
        record = [0.0] * 16
        d = 0
        if imp != 0 and trunc_int(M.MaterialTable[m][1]) == 1:
            d = drain_method(M, imp)
            shared.drain_factor_helper(M, col, j, m, imp, self.DP, self.DPZ, record)
        col.DrainFactorStore[j][1:16] = record[1:16]
        return d

    def _secondary(self, col, j, m, S, SES):
        """Secondary compression after the last stage on the thickness left
        after primary consolidation (none for a sublayer without material)."""
        M = self.M
        SC = M.StageCount
        if M.CalcOption[4] != 1 or m == 0:
            return
        if M.StageTable[SC][3] < 0:
            Hp = col.thickness(j) - SES[SC]
        else:
            Hp = col.thickness(j) - S
        shared.secondary_compression(M, col, m, j, Hp)

    def _setup(self, col):
        M = self.M
        shared.coefficient_helper(M, col)
        self._begin_call()
        for j in range(1, col.n + 1):
            for s in range(1, M.StageCount + 1):
                col.CumFinalSettlementByStage[j][s] = 0.0
                col.FinalSettlementByStage[j][s] = 0.0
            col.SecondarySettlement[j] = 0.0
        final_settlements(M, col)
        return trunc_int(M.AnalysisDuration / M.TimeStep) + 1

    def solve_point(self, p):
        """Final settlements and, for every sublayer and curve stage K, the
        settlement curve as if construction stopped after stage K, with its two
        ratio curves."""
        M = self.M
        SC = M.StageCount
        col = shared.point_column(M, p)
        for q in range(1, len(M.FinalSettlementByStage)):
            for row in M.FinalSettlementByStage[q][1:]:
                row[1:] = [0.0] * (len(row) - 1)
        NT = self._setup(col)
        M.TimePointCount = NT
        for j in range(1, col.n + 1):
            saved, saved_a, saved_b = _curve(NT), _curve(NT), _curve(NT)
            SES = [0.0] * (SC + 1)
            out = _curve(NT)
            m = 0
            S = 0.0
            for K in range(1, SC + 1):
                out, ratio_a, ratio_b = _curve(NT), _curve(NT), _curve(NT)
                m = col.stage_material[j][K]
                k0 = M.StageTable[K][1]
                if not_consolidated(M, m):
                    for i in range(1, min(k0 + 1, NT) + 1):
                        out[i] = saved[i]
                        ratio_a[i] = saved_a[i]
                        ratio_b[i] = saved_b[i]
                    S = col.FinalSettlementByStage[j][K] if m != 0 else 0.0
                else:
                    mr = March(self, col, j, SES)
                    mr.d = self._drain_data(col, j, m)
                    mr.soil = trunc_int(M.MaterialTable[m][1])
                    for i in range(1, NT + 1):
                        mr.compute_step()
                        mr.store(i, k0, out, ratio_a, saved, M.TimeAxis)
                        if mr.s < K and mr.t > mr.tn and i < NT and mr.s < SC:
                            mr.stage_change()
                    S = mr.S
                    col.CumFinalSettlementByStage[j][K] = S
                self._append(out)
                self._append(ratio_a)
                for i in range(1, NT + 1):
                    ratio_b[i] = shared.ratio(S, out, i)
                self._append(ratio_b)
                saved, saved_a, saved_b = out, ratio_a, ratio_b
            if SC >= 1:
                SES[SC] = out[NT]
                self._secondary(col, j, m, S, SES)

    def solve_element(self, e):
        """Soil element e: one march per sub-element through all stages, its
        settlement curve and the ratio to the last stage's final settlement, and
        the degree of consolidation the element's own layer reaches at the end
        of every stage."""
        M = self.M
        SC = M.StageCount
        col = shared.element_column(M, e)
        for s in range(1, SC + 1):
            M.ElementStageTime[s] = float(M.StageTable[s + 1][1]) if s < SC else M.AnalysisDuration
        NT = self._setup(col)
        if self.element_saved is None or len(self.element_saved[0]) != NT + 1:
            self.element_saved = (_curve(NT), _curve(NT), _curve(NT))
        saved, saved_a, saved_b = self.element_saved
        degree = M.ElementStageDegree[e]
        for k in range(1, col.n + 1):
            own = col.layer[k] == e
            SES = [0.0] * (SC + 1)
            out, ratio_a, ratio_b = _curve(NT), _curve(NT), _curve(NT)
            mr = March(self, col, k, SES)
            for i in range(1, NT + 1):
                s = mr.s
                m = stage_material(col, k, s, SC)
                k0 = M.StageTable[s][1]
                if m == 0:
                    # no soil in the active stage: neither time nor stage advances
                    for q in range(1, min(k0, NT) + 1):
                        out[q] = saved[q]
                    for q in range(1, min(k0 + 1, NT) + 1):
                        ratio_a[q] = saved_a[q]
                        ratio_b[q] = saved_b[q]
                    mr.S = 0.0
                elif not_consolidated(M, m):
                    for q in range(1, min(k0 + 1, NT) + 1):
                        out[q] = saved[q]
                        ratio_a[q] = saved_a[q]
                        ratio_b[q] = saved_b[q]
                    mr.S = col.FinalSettlementByStage[k][s]
                else:
                    mr.d = self._drain_data(col, k, m)
                    mr.soil = trunc_int(M.MaterialTable[m][1])
                    mr.compute_step()
                    mr.store(i, k0, out, ratio_a, saved, None)
                    if mr.t > mr.tn and i < NT and mr.s < SC:
                        S_stage, stage = mr.S, mr.s
                        mr.stage_change()
                        r = shared.ratio(S_stage, out, i)
                        if own:
                            degree[stage] = r
                    elif i == NT and mr.s == SC:
                        r = shared.ratio(mr.S, out, i)
                        if own:
                            degree[SC] = r
                    col.CumFinalSettlementByStage[k][mr.s] = mr.S
                # the saved curves follow the current ones at every step
                saved[1:] = out[1:]
                saved_a[1:] = ratio_a[1:]
                saved_b[1:] = ratio_b[1:]
            self._append(out)
            S = col.FinalSettlementByStage[k][SC] if SC >= 1 else 0.0
            for i in range(1, NT + 1):
                ratio_b[i] = shared.ratio(S, out, i)
            self._append(ratio_b)
            if SC >= 1:
                SES[SC] = out[NT]
                # the material of the stage the march ended in
                self._secondary(col, k, stage_material(col, k, mr.s, SC), S, SES)

    def _append(self, values):
        analysis.append_curve(self.M, values)


def _run(M):
    run = getattr(M, 'Method1', None)
    if run is None:
        run = Method1Run(M)
        M.Method1 = run
    return run


def solve_point(M, p):
    _run(M).solve_point(p)


def solve_element(M, e):
    _run(M).solve_element(e)
