"""Method 2: settlement by superposition of stage contributions, at calculation points and soil elements.

Every stage of a sublayer consolidates from its own start with its own degree of consolidation, scaled
by its own final settlement; the contributions of the stages started so far add up on the one-day time
grid. A removal stage rebounds at once and freezes the consolidation of the loading stage it removes.
One implementation serves both column kinds; the element solver differs in its rebound (no halving),
its curves (two per sub-element at the end instead of three per stage) and its stage degrees, and it
keeps no running ratio.
"""

import sys

import analysis
import consolidation_shared as shared
from consolidation_shared import div, log10, sqrt, exp, power, trunc, PI

CLAY = 1
SAND = 2


# ---------------------------------------------------------------- degree of consolidation

SLOTS = {1: (2, 3), 2: (5, 9), 3: (3, 7), 4: (3, 7)}


def vertical_degree(tau, cv, hd):
    """Terzaghi's mean degree, two-branch approximation switching on the first branch's value."""
    tv = div(tau * cv, hd * hd)
    uv = sqrt(div(4.0 * tv, PI))
    if uv > 0.53:
        uv = 1.0 - power(10.0, div(1.781 - tv, 0.933)) / 100.0
    return uv


def drain_degree(M, tau, ch, uv, de, F):
    """Barron's radial degree of one drain pattern, combined with the vertical degree on request."""
    th = div(tau * ch, de * de)
    uh = 1.0 - exp(div(-8.0 * th, F))
    if M.CalcOption[0] == 2:
        return 1.0 - (1.0 - uh) * (1.0 - uv)
    return uh


def degree(M, imp, tau, cv, ch, hd, params, zoned):
    """Mean degree of consolidation for the effective time tau of one stage of one sublayer."""
    b = 0 if imp == 0 else trunc(M.ImprovementTable[imp][2])
    uv = vertical_degree(tau, cv, hd)
    if b == 0:
        return uv
    de_slot, f_slot = SLOTS.get(b, (0, 0))
    if M.CalcOption[3] == 0:
        return drain_degree(M, tau, ch, uv, params[de_slot], params[f_slot])
    if trunc(M.ImprovementTable[imp][1]) == 4:
        # zoned drains: the three zones weighted by their areas, the third counted twice
        u = [None]
        w = [None]
        for z in (1, 2, 3):
            col = zoned[z]
            u.append(drain_degree(M, tau, ch, uv, col[de_slot], col[f_slot]))
            w.append(col[15])
        return div(u[1] * w[1] + u[2] * w[2] + 2.0 * u[3] * w[3], w[1] + w[2] + 2.0 * w[3])
    col = zoned[1]
    return drain_degree(M, tau, ch, uv, col[de_slot], col[f_slot])


def u_ramp(M, imp, t, ts, te, cv, ch, hd, params, zoned):
    """During the construction ramp half the elapsed time counts."""
    return degree(M, imp, (t - ts) * 0.5, cv, ch, hd, params, zoned)


def u_after(M, imp, t, ts, te, cv, ch, hd, params, zoned):
    """After the ramp, time counts from the middle of the construction period."""
    return degree(M, imp, t - (ts + te) * 0.5, cv, ch, hd, params, zoned)


u_next = u_after


def rebound(M, col, j, s, sref, scur, r, halve):
    """Settlement frozen by removal stage s: the source's reached value less the swelling of the
    sublayer's base material under the stress decrease."""
    m = col.material[j]
    method = trunc(M.MaterialTable[m][2])
    H = col.thickness(j) - scur
    if method == 1:
        cs = M.MaterialTable[m][12]
        p = col.StartStress[j][s]
        pe = p + col.StressIncrement[j][s]
        e = col.VoidRatioAtEnd[j][s - 1] if s > 1 else 0.0
        R = div(cs * H, e + 1.0) * log10(div(p, pe))
    elif method == 2:
        eprev = col.VoidRatioAtEnd[j][s - 1] if s > 1 else 0.0
        enow = col.VoidRatioAtEnd[j][s]
        R = div(enow - eprev, eprev + 1.0) * H
    else:
        R = 0.0                          # no swelling rule for this material
    if halve and r >= 2:
        R = R * 0.5
    return sref - R


def ramp_share(s, t, ts, te):
    """Share of the stage load placed at t on the construction ramp: the first stage's load grows
    from day 0, a later stage's from its own start; a first stage ending at day 0 is all placed
    there."""
    if s == 1:
        return 1.0 if te == 0.0 and t == 0.0 else div(t, te)
    return div(t - ts, te - ts)


def loading_share_at(M, s, S, imp, t, ts, te, cv, ch, hd, params, zoned):
    """Settlement a clay loading stage has reached at the start t of a later stage: nothing before
    its own start, the ramp value while it is still being placed (a stage that overlaps it or comes
    out of order), the consolidation from mid-ramp once it is fully placed."""
    if t <= ts:
        return 0.0
    if t < te:
        return S * u_ramp(M, imp, t, ts, te, cv, ch, hd, params, zoned) * ramp_share(s, t, ts, te)
    return S * u_next(M, imp, t, ts, te, cv, ch, hd, params, zoned)


# ---------------------------------------------------------------- final settlement of a stage

def final_settlement(M, col, j, s, m, T, method, H, dp, dp_reduced):
    row = M.MaterialTable[m]
    cc, cr, N, pc, ocr = row[3], row[4], row[5], row[6], row[7]
    if abs(pc) < 1e-12:
        pc = ocr * col.InitialStress[j]
    p0 = col.StartStress[j][s]
    S = 0.0
    if method == 0:
        return S
    if T == CLAY:
        if method == 1:
            e0 = col.VoidRatioAtStart[j][s]
            if p0 >= pc:
                S = div(log10(div(p0 + dp_reduced, p0)) * cc * H, e0 + 1.0)
            elif p0 + dp <= pc:
                S = div(log10(div(p0 + dp_reduced, p0)) * cr * H, e0 + 1.0)
            else:
                S = (div(cr * H, e0 + 1.0) * log10(div(pc, p0))
                     + div(cc * H, e0 + 1.0) * log10(div(p0 + dp_reduced, pc)))
        elif method == 2:
            e0 = col.VoidRatioAtStart[j][s]
            e1 = col.VoidRatioAtEnd[j][s]
            S = div(e0 - e1, e0 + 1.0) * H
        elif method == 3:
            S = col.StageMv[j][s] * dp_reduced * H
    elif T == SAND:
        if method == 1:
            S = log10(div(p0 + dp, p0)) * (div(0.4 * p0 * 0.1, N) * H * 100.0) / 100.0
            if N < 1e-10:
                sys.stdout.write(' CHECK N VALUE\n')
        elif method == 2:
            e0, e1 = shared.sand_void_ratios(N, p0, dp)
            S = div(e0 - e1, e0 + 1.0) * H
    return S


# ---------------------------------------------------------------- one sublayer

class Sublayer:
    """Work data of one sublayer's stage sequence."""

    def __init__(self, M):
        S = max(M.StageCount, 0)
        R = max(M.RemovalStageCount, 0)
        NT = M.TimePointCount
        self.settlement_at_start = [0.0] * (S + 2)        # WorkSettlementAtStart
        self.removed_at_start = [[0.0] * (R + 1) for _ in range(S + 2)]   # WorkRemovedAtStart[kk][L]
        self.cum_final = [0.0] * (S + 1)                   # WorkCumFinal
        self.removed_history = [[0.0] * (NT + 1) for _ in range(R + 1)]  # WorkRemovedHistory[L][i]
        self.curve = [0.0] * (NT + 1)                      # CurveAccum
        self.ratio = [0.0] * (NT + 1)                      # RatioAccum
        self.saved = [[0.0] * (NT + 1) for _ in range(3)]  # SavedCurve, SavedRatioA, SavedRatioB
        self.frozen = [None] * (R + 1)                     # F of each removal once it rebounded
        self.r = 0
        self.last = 0.0                                    # Slast


def removal_reference(M, w, r):
    """Value the r-th removal freezes from and the source history it cancels. A source already
    removed by an earlier removal is taken as frozen at that removal's value (the latest one);
    otherwise the source's own record at the stage start and per time point."""
    src = M.RemovalSourceStage[r] if r >= 1 else 0
    if src > 0:
        for q in range(r - 1, 0, -1):
            if M.RemovalSourceStage[q] == src and w.frozen[q] is not None:
                return ('frozen', w.frozen[q])
        column = M.RemovalSourceStage.index(src)
        return ('column', column)
    return ('column', r)


def stage(M, col, j, s, w, work, element):
    """Final settlement and time loop of stage s of sublayer j; returns the three output curves for
    points (None for elements)."""
    S_count = M.StageCount
    NT = M.TimePointCount
    ST = M.StageTable
    out = [[0.0] * (NT + 1) for _ in range(3)]
    H0 = col.thickness(j)
    k0 = ST[s][1]
    g = ST[s][3]
    m = col.stage_material[j][s]
    if m == 0:
        # no soil in this stage: it settles nothing, also for a later removal that names it as its
        # source (the stage-final array is shared by the sublayers of the column)
        work[2][s] = 0.0
        if g < 0:
            w.r += 1
        return out
    row = M.MaterialTable[m]
    T = trunc(row[1])
    method = trunc(row[2])
    N = row[5]
    dp = col.StressIncrement[j][s]
    imp = col.improvement[j]
    kind = trunc(M.ImprovementTable[imp][1]) if imp != 0 else 0
    mu = shared.stress_reduction(M, m, imp)
    params, zoned, work_stage_final = work
    report = [0.0] * 16
    if T == CLAY and imp != 0:
        shared.drain_factor_helper(M, col, j, m, imp, params, zoned, report)
    col.DrainFactorStore[j][:] = report
    if g < 0:
        H = H0 - w.settlement_at_start[s]
    else:
        # loading and sign-0 stages act on the thickness left after the earlier final settlements
        H = H0 if s == 1 else H0 - w.cum_final[s - 1]
    if kind in (3, 6) and M.CalcOption[3] == 1:
        dp_reduced = mu * dp
    else:
        dp_reduced = dp
    S = final_settlement(M, col, j, s, m, T, method, H, dp, dp_reduced)
    if T == SAND:
        if g < 0:
            S = 0.0
        elif g > 0 and s >= 2:
            c = col.CumStress[j][s] - 1e-7
            for sp in range(1, s):
                if col.CumStress[j][sp] > c:
                    S = 0.0
                    break
    col.FinalSettlementByStage[j][s] = S
    work_stage_final[s] = S

    ts = float(ST[s][1])
    te = float(ST[s][2])
    cv = col.CoefVertical[j][s]
    ch = col.CoefRadial[j][s]
    hd = col.DrainageLength[j][s]
    if g < 0:
        w.r += 1
    r = w.r
    L = 0
    for pos in range(1, M.RemovalStageCount + 1):
        if M.RemovalSourceStage[pos] == s:
            L = pos
            break
    consolidated = not (method == 0 or (T == CLAY and N > float(M.CalcOption[7]))
                        or (T == SAND and N > float(M.CalcOption[8])))
    if not consolidated:
        if not element and k0 >= 0:
            for c in range(3):
                n_copy = min(k0 + 1, NT)
                out[c][1:n_copy + 1] = w.saved[c][1:n_copy + 1]
        return out

    # removal: what it freezes from and which history it cancels
    sref = 0.0
    history = None
    frozen_ref = 0.0
    if g < 0:
        how, what = removal_reference(M, w, r)
        if how == 'frozen':
            sref = what
            frozen_ref = what
        else:
            sref = w.removed_at_start[s][what]
            history = w.removed_history[what]

    def hist(i):
        if history is None:
            return frozen_ref
        return history[i]

    kk = 1
    rebound_done = False
    recorded = False
    F = 0.0
    t = 0.0
    curve = w.curve
    for i in range(1, NT + 1):
        t_next = float(ST[kk + 1][1]) if kk < S_count else 0.0
        # contribution of stage s at time t
        if ts >= t:
            v = 0.0
        elif g > 0 and t <= te:
            phi = ramp_share(s, t, ts, te)
            if T == CLAY:
                v = S * u_ramp(M, imp, t, ts, te, cv, ch, hd, params, zoned) * phi
            elif T == SAND:
                v = S * phi
            else:
                v = 0.0
        elif g > 0:
            if T == CLAY:
                v = S * u_after(M, imp, t, ts, te, cv, ch, hd, params, zoned)
            elif T == SAND:
                v = S
            else:
                v = 0.0
        elif g < 0 and T == CLAY:
            if not rebound_done:
                F = rebound(M, col, j, s, sref, w.settlement_at_start[s], r, not element)
                w.frozen[r] = F
                rebound_done = True
            v = F - hist(i)
        else:
            v = 0.0
        # cumulative final settlement after stage s
        if not recorded:
            prev = w.cum_final[s - 1] if s > 1 else 0.0
            if T == CLAY and g > 0:
                w.cum_final[s] = S if s == 1 else w.cum_final[s - 1] + S
                recorded = True
            elif T == CLAY and g < 0:
                if rebound_done:
                    src = M.RemovalSourceStage[r] if r >= 1 else 0
                    if src > 0:
                        w.cum_final[s] = w.cum_final[src] - work_stage_final[src] + F
                    else:
                        w.cum_final[s] = 0.0 - 0.0 + F
                    recorded = True
            elif g > 0:
                w.cum_final[s] = prev + S
                recorded = True
            else:
                w.cum_final[s] = prev
                recorded = True
        if L > 0:
            w.removed_history[L][i] = v
        if i > k0:
            curve[i] = curve[i] + v
        else:
            curve[i] = w.saved[0][i] if not element else curve[i]
        if not element:
            M.TimeAxis[i] = t
            if t > ts:
                w.ratio[i] = shared.ratio(w.cum_final[s], curve, i)
        elif i == NT and s == S_count:
            degree_at_end = shared.ratio(w.cum_final[s], curve, i)
            if col.layer[j] == col.index:
                M.ElementStageDegree[col.index][s] = degree_at_end
        t = t + M.TimeStep
        if t > t_next and kk < S_count:
            # the start of stage kk + 1 has been passed: stage s's share at that start
            if s > kk:
                wv = 0.0
            elif T == SAND:
                wv = S if g > 0 else 0.0
            elif T == CLAY:
                if g > 0:
                    wv = loading_share_at(M, s, S, imp, t_next, ts, te, cv, ch, hd, params, zoned)
                elif g < 0:
                    wv = F - hist(i)
                else:
                    wv = 0.0
            else:
                wv = 0.0
            kk += 1
            if L > 0:
                w.removed_at_start[kk][L] = wv
            w.settlement_at_start[kk] = w.settlement_at_start[kk] + wv
            if element and kk == s + 1:
                degree_at_start = shared.ratio(w.cum_final[s], curve, i)
                if col.layer[j] == col.index:
                    M.ElementStageDegree[col.index][s] = degree_at_start
    if not element:
        out[0][:] = curve
        out[1][:] = w.ratio
    col.CumFinalSettlementByStage[j][s] = w.cum_final[s]
    w.last = w.cum_final[s]
    return out


def sublayer(M, col, j, work, element):
    S = max(M.StageCount, 0)
    NT = M.TimePointCount
    w = Sublayer(M)
    for s in range(1, S + 1):
        out = stage(M, col, j, s, w, work, element)
        if not element:
            analysis.append_curve(M, out[0])
            analysis.append_curve(M, out[1])
            for i in range(1, NT + 1):
                out[2][i] = shared.ratio(w.last, out[0], i)
            analysis.append_curve(M, out[2])
            for c in range(3):
                w.saved[c][:] = out[c]
    if element:
        analysis.append_curve(M, w.curve)
        ratio_curve = [0.0] * (NT + 1)
        for i in range(1, NT + 1):
            ratio_curve[i] = shared.ratio(w.last, w.curve, i)
        analysis.append_curve(M, ratio_curve)
    if M.CalcOption[4] == 1 and S >= 1:
        m = col.stage_material[j][S]
        if m != 0:
            H0 = col.thickness(j)
            if M.StageTable[S][3] < 0:
                Hf = H0 - w.curve[NT]
            else:
                Hf = H0 - w.last
            shared.secondary_compression(M, col, m, j, Hf)


def solve(M, col, element):
    S = max(M.StageCount, 0)
    shared.coefficient_helper(M, col)
    for j in range(1, col.n + 1):
        for s in range(1, S + 1):
            col.FinalSettlementByStage[j][s] = 0.0
            col.CumFinalSettlementByStage[j][s] = 0.0
        col.SecondarySettlement[j] = 0.0
    params, zoned = shared.new_drain_params()
    work_stage_final = [0.0] * (S + 1)      # kept across the sublayers of one call
    work = (params, zoned, work_stage_final)
    for j in range(1, col.n + 1):
        sublayer(M, col, j, work, element)


def solve_point(M, p):
    solve(M, shared.point_column(M, p), False)


def solve_element(M, e):
    S = max(M.StageCount, 0)
    for k in range(1, S + 1):
        M.ElementStageTime[k] = float(M.StageTable[k + 1][1]) if k < S else M.AnalysisDuration
    solve(M, shared.element_column(M, e), True)
