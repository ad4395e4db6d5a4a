"""Self-check of the reference's stage re-timing, strength increase and reduced stresses against hand
values, and of whole runs decoded from the result file alone:
python3 check_stage.py [FIRST LAST]   (gen3 seeds for the whole-run part, 1..40 by default;
exit status 0 when every check holds)."""

import copy
import io
import math
import os
import struct
import sys
import tempfile
import contextlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen3  # noqa: E402
import mkin  # noqa: E402
import ref  # noqa: E402
import stage_results as sr  # noqa: E402

failures = []


def check(name, ok, detail=''):
    if not ok:
        failures.append('%s %s' % (name, detail))


class Model:
    pass


# ---------------------------------------------------------------- re-timing on a hand-made curve

def schedule_model(times, targets, duration=100.0, control=1, method=1, curve=None):
    """One point with one sublayer; stage k's settlement curve is curve(t) with a final settlement of
    1, so the average degree is the curve value itself."""
    M = Model()
    S = len(times)
    M.StageCount = S
    M.StageTable = [[0, 0, 0, 0]] + [[0, a, b, 1] for (a, b) in times] + [[0, 0, 0, 0]]
    M.StageTargetDegree = [0.0] + list(targets)
    M.ControlPoint = control
    M.MethodSwitch = method
    M.CalcPointCount = 1
    M.AnalysisDuration = duration
    NT = int(duration) + 1
    M.TimePointCount = NT
    M.TimeAxis = [0.0] + [float(i - 1) for i in range(1, NT + 1)]
    M.SublayerCount = [0, 1]
    M.CumFinalSettlementByStage = [None, [None, [0.0] + [1.0] * S]]
    M.PointCurves = sr.CurveArea()
    curve = curve or (lambda t: t / 128.0)
    for k in range(1, S + 1):
        values = [curve(float(i - 1)) for i in range(1, NT + 1)]
        M.PointCurves.append(struct.pack('<%dd' % NT, *values))
        M.PointCurves.append(b'\x01' * (16 * NT))       # the two ratio curves are never read
    sr.init_run_state(M)
    return M


def run_passes(M):
    """The schedule step of a one-point run: one call per pass until no repeat is asked for."""
    passes = 0
    while True:
        sr.adjust_schedule(M, 1)
        passes += 1
        if M.RepeatFlag == 0 or passes > 50:
            return passes


def starts_ends(M):
    return [tuple(M.StageTable[s][1:3]) for s in range(1, M.StageCount + 2)]


# Target 32.8125 % = 42/128: reached on day 42 (41/128 < 42/128). Stage 2 keeps its 10 days;
# stage 3 (input 12-20, overlapping stage 2's input end 15) is pushed back to the end of stage 2 at 52
# and keeps its 8 days: 52-60 (the plain clamp would give max(20 + 49 - 12, 52) = 57).
M = schedule_model([(0, 5), (5, 15), (12, 20)], [32.8125, 0.0, 0.0])
passes = run_passes(M)
check('target reached: passes', passes == 3, passes)
check('target reached: times', starts_ends(M)[:3] == [(0, 5), (42, 52), (52, 60)], starts_ends(M))
check('input times kept', M.InputStageTimes[3][1:3] == [12, 20], M.InputStageTimes)

# A target never reached: stage 2 starts at the last time point (day 100) and everything after it
# is held at the analysis end.
M = schedule_model([(0, 5), (5, 15), (12, 20)], [150.0, 0.0, 0.0])
run_passes(M)
check('never reached', starts_ends(M)[:3] == [(0, 5), (100, 100), (100, 100)], starts_ends(M))

# The analysis end is cut to whole days: 100.6 days have time points up to day 100.
M = schedule_model([(0, 5), (5, 15)], [150.0, 0.0], duration=100.6)
run_passes(M)
check('cap is the whole analysis end', starts_ends(M)[1] == (100, 100), starts_ends(M))

# Without targets the gaps and durations of the input stay (no target at stage 1 either: 5 + 10).
M = schedule_model([(0, 5), (15, 25), (30, 31)], [0.0, 40.0, 0.0])
run_passes(M)
# stage 2 ends at 25; the curve reaches 40 % (51.2/128) on day 52: stage 3 starts at 52, 1 day long
check('gap kept, later target', starts_ends(M)[:3] == [(0, 5), (15, 25), (52, 53)], starts_ends(M))

for label, kw, targets, passes_expected in (
        ('all targets zero', {}, [0.0, 0.0, 0.0], 1),
        ('targets below 1 percent', {}, [0.5, 0.4, 0.0], 1),
        ('control point matches no point', {'control': 2}, [30.0, 0.0, 0.0], 3),
        ('control point 0', {'control': 0}, [30.0, 0.0, 0.0], 3),
        ('no solver ran', {'method': 3}, [30.0, 0.0, 0.0], 3)):
    M = schedule_model([(0, 5), (5, 15), (12, 20)], targets, **kw)
    before = starts_ends(M)
    passes = run_passes(M)
    check(label + ': passes', passes == passes_expected, passes)
    check(label + ': times unchanged', starts_ends(M) == before, starts_ends(M))

# One stage: the first pass is the last one.
M = schedule_model([(0, 5)], [50.0])
check('one stage: one pass', run_passes(M) == 1)

# Stage 1 ends after the last time point: no time point qualifies, the current times are kept and
# then clamped to the end of stage 1 and the analysis end.
M = schedule_model([(0, 150), (150, 160)], [20.0, 0.0])
run_passes(M)
check('no time point after the stage end', starts_ends(M)[1] == (100, 100), starts_ends(M))

# Zero final settlement: 0/0 never reaches the target, the last time point is taken.
M = schedule_model([(0, 5), (5, 15)], [20.0, 0.0], curve=lambda t: 0.0)
M.CumFinalSettlementByStage[1][1][1] = 0.0
run_passes(M)
check('zero final settlement', starts_ends(M)[1] == (100, 100), starts_ends(M))


# ---------------------------------------------------------------- strength increase

def strength_model(mats, stage_mats, kind=1, imp=None, method=1, degree=None, cum=None,
                   start=None, inc=None, sigma0=50.0, own_layer=True):
    """One soil element with one sub-element (its own layer unless own_layer is False)."""
    M = Model()
    S = len(stage_mats)
    M.StageCount = S
    M.MethodSwitch = method
    M.LayerKind = [0, kind]
    M.ElementSublayerCount = [0, 1]
    M.ElementSublayerLayer = [None, [0, 1 if own_layer else 2]]
    M.MaterialTable = [None]
    for (soil, pc, ocr, m13, cu0, phi0) in mats:
        row = [0.0] * 22
        row[1], row[6], row[7], row[13], row[20], row[21] = soil, pc, ocr, m13, cu0, phi0
        M.MaterialTable.append(row)
    M.ImprovementTable = [[0.0] * 11]
    M.ImprovementExtra = [None]
    if imp:
        (ikind, pattern, spacing, diameter, extra) = imp
        row = [0.0] * 11
        row[1], row[4], row[5], row[6] = ikind, pattern, spacing, diameter
        M.ImprovementTable.append(row)
        M.ImprovementExtra.append(extra)
    M.ElementSublayerImprovement = [None, [0, 1 if imp else 0]]
    M.StageMatElem = [None, [None, [0] + list(stage_mats)]]
    M.ElementInitialStress = [None, [0.0, sigma0]]
    M.ElementCumStress = [None, [None, [0.0] + list(cum or [0.0] * S)]]
    M.ElementStartStress = [None, [None, [0.0] + list(start or [0.0] * S)]]
    M.ElementStressIncrement = [None, [None, [0.0] + list(inc or [0.0] * S)]]
    M.ElementStageDegree = [None, [0.0] + list(degree or [0.0] * S)]
    M.ElementCuByStage = [None, [0.0] * (S + 1)]
    M.ElementPhiByStage = [None, [0.0] * (S + 1)]
    M.ElementCuBase = [0.0, 0.0]
    M.ElementPhiFirst = [0.0, 0.0]
    sr.element_strength(M, 1)
    return M


CLAY = (1, 0.0, 1.2, 0.3, 10.0, 5.0)      # pc from OCR x sigma0 = 60; m = 0.3; cu0 = 10; phi0 = 5
CLAY_PC = (1, 45.0, 9.0, 0.3, 10.0, 5.0)  # pc given: 45
SAND = (2, 0.0, 1.0, 0.3, 2.0, 33.0)

# U = 0: cu0 in every stage, base cu0.
M = strength_model([CLAY], [1, 1], degree=[0.0, 0.0], cum=[40.0, 80.0])
check('U = 0: cu0', M.ElementCuByStage[1][1:] == [10.0, 10.0], M.ElementCuByStage[1])
check('U = 0: base', M.ElementCuBase[1] == 10.0 and M.ElementPhiFirst[1] == 5.0)

# cu = (sigma0 + cum - pc) m U + cu0: stage 1 (50 + 40 - 60) 0.3 0.5 + 10 = 14.5; the removal stage
# 2 would give (50 + 5 - 60) 0.3 0.8 + 10 = 8.8 and keeps 14.5; stage 3 (50 + 70 - 60) 0.3 0.9 + 10
# = 26.2.
M = strength_model([CLAY], [1, 1, 1], degree=[0.5, 0.8, 0.9], cum=[40.0, 5.0, 70.0])
got = M.ElementCuByStage[1][1:]
check('increase and running maximum', all(abs(a - b) < 1e-12 for a, b in zip(got, [14.5, 14.5, 26.2])),
      got)
# a given pc is used as it is: (50 + 40 - 45) 0.3 0.5 + 10 = 16.75
M = strength_model([CLAY_PC], [1], degree=[0.5], cum=[40.0])
check('given pc', abs(M.ElementCuByStage[1][1] - 16.75) < 1e-12, M.ElementCuByStage[1])

# Method 2 takes the stage's start stress and increment: (70 + 20 - 60) 0.3 0.5 + 10 = 14.5.
M = strength_model([CLAY], [1], method=2, degree=[0.5], start=[70.0], inc=[20.0], cum=[999.0])
check('method-2 stress pair', abs(M.ElementCuByStage[1][1] - 14.5) < 1e-12, M.ElementCuByStage[1])

# Composite ground, square pattern s = 2, d = 0.8: as = (pi/4)(0.8/2)^2 = 0.04 pi; n = 4, so
# mu_c = 1/(3 as + 1), mu_s = 4 mu_c; phi = atan(tan 30 deg mu_s as).
a_s = 0.04 * math.pi
mu_c = 1.0 / (3.0 * a_s + 1.0)
phi = math.degrees(math.atan(math.tan(math.radians(30.0)) * 4.0 * mu_c * a_s))
pile = (3, 1.0, 2.0, 0.8, [4.0, 30.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0])
M = strength_model([CLAY], [1, 1], imp=pile, degree=[0.0, 0.5], cum=[40.0, 100.0])
check('composite U = 0 stores cu0', M.ElementCuByStage[1][1] == 10.0, M.ElementCuByStage[1])
check('composite base', abs(M.ElementCuBase[1] - (1.0 - a_s) * 10.0) < 1e-12, M.ElementCuBase[1])
check('composite phi', abs(M.ElementPhiFirst[1] - phi) < 1e-9, (M.ElementPhiFirst[1], phi))
cu2 = (1.0 - a_s) * ((mu_c * 100.0 + 50.0 - 60.0) * 0.3 * 0.5 + 10.0)
check('composite increase', abs(M.ElementCuByStage[1][2] - cu2) < 1e-9, (M.ElementCuByStage[1], cu2))
# triangular pattern: the cell is s^2 sqrt(3)/2, kind 6 reads its own n and pile friction angle
tri = (6, 2.0, 2.0, 0.8, [9.0, 9.0, 0.0, 0.0, 1.0, 4.0, 30.0, 0.0, 0.0, 0.0])
M = strength_model([CLAY], [1], imp=tri)
a_t = math.pi * 0.16 / (4.0 * math.sqrt(3.0) / 2.0)
check('triangular base', abs(M.ElementCuBase[1] - (1.0 - a_t) * 10.0) < 1e-12, M.ElementCuBase[1])
# a pile set without composite strength stores nothing; its base strength is cu0
plain = (3, 1.0, 2.0, 0.8, [4.0, 30.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0])
M = strength_model([CLAY], [1, 1], imp=plain, degree=[0.5, 0.5], cum=[40.0, 40.0])
check('no composite flag: nothing stored', M.ElementCuByStage[1][1:] == [0.0, 0.0]
      and M.ElementPhiByStage[1][1:] == [0.0, 0.0], M.ElementCuByStage[1])
check('no composite flag: base cu0', M.ElementCuBase[1] == 10.0, M.ElementCuBase[1])

# A stage without material stores nothing, and the next stage's maximum starts from that 0:
# stage 3 (50 + 20 - 60) 0.3 0.5 + 10 = 11.5 although stage 1 stored 14.5.
M = strength_model([CLAY], [1, 0, 1], degree=[0.5, 0.5, 0.5], cum=[40.0, 0.0, 20.0])
got = M.ElementCuByStage[1][1:]
check('stage without material', abs(got[0] - 14.5) < 1e-12 and got[1] == 0.0
      and abs(got[2] - 11.5) < 1e-12, got)
# its base strength is cu0 of the last stage with a material (here material 2, cu0 = 7)
other = (1, 0.0, 1.2, 0.3, 7.0, 5.0)
M = strength_model([CLAY, other], [1, 2, 0], degree=[0.5, 0.5, 0.5], cum=[40.0, 40.0, 40.0])
check('base from the last stage with material', M.ElementCuBase[1] == 7.0, M.ElementCuBase[1])

# Strength from the material alone, stage by stage: layer kind 0 (and other kinds), and sand.
for label, kind, mats in (('kind 0', 0, [CLAY, SAND]), ('kind 2', 2, [CLAY, SAND]),
                          ('sand under kind 1', 1, [SAND, SAND])):
    M = strength_model(mats, [1, 2], kind=kind, degree=[0.9, 0.9], cum=[100.0, 100.0])
    want_cu = [mats[0][4], mats[1][4]]
    want_phi = [mats[0][5], mats[1][5]]
    check(label, M.ElementCuByStage[1][1:] == want_cu and M.ElementPhiByStage[1][1:] == want_phi,
          (M.ElementCuByStage[1], M.ElementPhiByStage[1]))
M = strength_model([CLAY, SAND], [2, 1], kind=0)
check('kind 0 base is stage 1', M.ElementCuBase[1] == 2.0 and M.ElementPhiFirst[1] == 33.0)

# An element without a sub-element of its own layer keeps zeros.
M = strength_model([CLAY], [1, 1], own_layer=False, degree=[0.5, 0.5], cum=[40.0, 40.0])
check('no representative sub-element', M.ElementCuByStage[1][1:] == [0.0, 0.0]
      and M.ElementCuBase[1] == 0.0 and M.ElementPhiFirst[1] == 0.0)


# ---------------------------------------------------------------- reduced stresses

def reduction_model(method, co3):
    """A point and an element with one clay sublayer under piles that carry half the load:
    kind 3, d = s = 1: as = pi/4, n = 1 + 4/pi, so mu = 1/((n - 1) as + 1) = 1/2."""
    M = Model()
    M.StageCount = 3
    M.MethodSwitch = method
    M.CalcOption = [0, 1, 0, co3, 0, 0, 0, 0, 0]
    M.MaterialTable = [None, [0.0, 1.0] + [0.0] * 20]
    row = [0.0] * 11
    row[1], row[5], row[6] = 3.0, 1.0, 1.0
    M.ImprovementTable = [[0.0] * 11, row]
    M.ImprovementExtra = [None, [1.0 + 4.0 / math.pi] + [0.0] * 9]
    for pre in ('', 'Element'):
        setattr(M, pre + 'CumStress', [None, [None, [0.0, 10.0, 30.0, 15.0]]])
        setattr(M, pre + 'StressIncrement', [None, [None, [0.0, 10.0, 20.0, -15.0]]])
    M.SublayerCount = M.ElementSublayerCount = [0, 1]
    M.SublayerMaterial = M.ElementSublayerMaterial = [None, [0, 1]]
    M.SublayerImprovement = M.ElementSublayerImprovement = [None, [0, 1]]
    sr.reduce_point_stresses(M, 1)
    sr.reduce_element_stresses(M, 1)
    return M.CumStress[1][1][1:], M.ElementCumStress[1][1][1:]


def close(a, b):
    return all(abs(x - y) < 1e-12 for x, y in zip(a, b))


pt, el = reduction_model(1, 1)
check('method 1 scales', close(pt, [5.0, 15.0, 7.5]) and close(el, [5.0, 15.0, 7.5]), (pt, el))
pt, el = reduction_model(2, 1)
# running sum of halved increments: 5, 5 + 10, 15 - 7.5 (the removal lowers it)
check('method 2 sums reduced increments', close(pt, [5.0, 15.0, 7.5]) and close(el, [5.0, 15.0, 7.5]),
      (pt, el))
pt, el = reduction_model(2, 0)
check('points only in composite mode', pt == [10.0, 30.0, 15.0] and close(el, [5.0, 15.0, 7.5]),
      (pt, el))
pt, el = reduction_model(3, 1)
check('no solver: unchanged', pt == [10.0, 30.0, 15.0] and el == [10.0, 30.0, 15.0], (pt, el))


# ---------------------------------------------------------------- whole runs decoded from the file

class Reader:
    def __init__(self, data):
        self.b = data
        self.p = 0

    def i(self, n=1):
        v = struct.unpack_from('<%di' % n, self.b, self.p)
        self.p += 4 * n
        return list(v)

    def d(self, n=1):
        v = struct.unpack_from('<%dd' % n, self.b, self.p)
        self.p += 8 * n
        return list(v)

    def skip(self, n):
        self.p += n


def decode(data, point_on, element_on):
    """Counts, the stage table as read, the point curves, the cumulative final settlements and the
    stage starts of a result file."""
    r = Reader(data)
    r.p = 444
    S, NT, P, L, E, NM, NI = r.i(7)
    table = r.i(3 * S)
    read = [None] + [table[3 * s:3 * s + 3] for s in range(S)]
    r.skip(4 * (S + P + L + E + NM + NI + L) + 16 * NM)
    n = [0] + r.i(P)
    r.skip(20 * sum(n))
    m = [0] + r.i(L)
    r.skip(20 * sum(m))
    H = r.p
    curves = {}
    cum_final = {}
    if point_on:
        for p in range(1, P + 1):
            for j in range(1, n[p] + 1):
                for k in range(1, S + 1):
                    curves[(p, j, k)] = r.d(NT)
                    r.skip(16 * NT)
        r.skip(8 * sum(n) + 16 * sum(n) * S)
        for p in range(1, P + 1):
            for j in range(1, n[p] + 1):
                for k, v in enumerate(r.d(S), 1):
                    cum_final[(p, j, k)] = v
    if element_on:
        r.skip(16 * NT * sum(m) + 8 * (2 * L + 3 * L * S + sum(m) + 3 * sum(m) * S))
    starts = [None] + r.i(S)
    return {'S': S, 'NT': NT, 'n': n, 'read': read, 'curves': curves, 'cum_final': cum_final,
            'starts': starts, 'H': H}


def run_reference(model, folder, name):
    path = os.path.join(folder, name + '.in')
    out = os.path.join(folder, name + '.GNP')
    with open(path, 'wb') as f:
        f.write(mkin.build(model))
    M = ref.read_input(path)
    with contextlib.redirect_stdout(io.StringIO()):
        ref.solve(M)
    ref.write_result(M, out)
    with open(out, 'rb') as f:
        return M, f.read()


def expected_starts(f, targets, duration, control):
    """Stage starts from the input times, the targets and the final pass's curves of the control
    point as the file holds them."""
    S, NT = f['S'], f['NT']
    cap = int(duration)
    read = f['read']
    starts = [None, read[1][0]]
    ends = [None, read[1][1]]
    for k in range(1, S):
        e = ends[k]
        dur = read[k + 1][1] - read[k + 1][0]
        T = targets[k - 1] / 100.0
        if T <= 1e-10:
            s1 = e + (read[k + 1][0] - read[k][1])
        else:
            n = f['n'][control]
            sfin = sum(f['cum_final'][(control, j, k)] for j in range(1, n + 1))
            s1 = None
            for i in range(1, NT + 1):
                scur = sum(f['curves'][(control, j, k)][i - 1] for j in range(1, n + 1))
                U = scur / sfin if sfin != 0.0 else (math.nan if scur == 0.0 else
                                                     math.copysign(math.inf, scur))
                if e <= i - 1 and (U >= T or i == NT):
                    s1 = i - 1
                    break
            if s1 is None:
                return None             # no time point after the stage end: not checked here
        start = min(max(s1, e), cap)
        starts.append(start)
        ends.append(min(start + dur, cap))
    return starts


def whole_runs(first, last):
    checked = 0
    with tempfile.TemporaryDirectory() as folder:
        for seed in range(first, last + 1):
            for method in (1, 2):
                model = gen3.gen3(seed, method)
                targets = [st.get('target', 0.0) for st in model['stages']]
                control = model['options']['control']
                P = len(model['points'])
                if sum(targets) < 1.0 or model['options']['pon'] != 1:
                    continue
                if any(im['kind'] in (3, 6) and im['extra'][4] == 1.0
                       and im['pattern'] not in (1, 2) for im in model['improvements']):
                    continue
                M, data = run_reference(model, folder, 'targets')
                plain = copy.deepcopy(model)
                for st in plain['stages']:
                    st['target'] = 0.0
                _, data0 = run_reference(plain, folder, 'plain')
                tag = 'seed %d method %d' % (seed, method)
                check(tag + ': length of a run without targets', len(data) == len(data0),
                      (len(data), len(data0)))
                f = decode(data, True, model['options']['eon'] == 1)
                check(tag + ': passes', M.SchedulePass == f['S'], M.SchedulePass)
                if not 1 <= control <= P or f['NT'] < 2:
                    check(tag + ': no re-timing', f['starts'][1:] == [r[0] for r in f['read'][1:]],
                          f['starts'])
                    continue
                # the method solvers write the time of every time point when a sublayer consolidates
                if all(v == 0.0 for v in M.TimeAxis[1:]):
                    continue
                want = expected_starts(f, targets, model['options']['duration'], control)
                if want is None:
                    continue
                check(tag + ': re-timed starts', f['starts'][1:] == want[1:], (f['starts'], want))
                checked += 1
    return checked


first, last = (int(sys.argv[1]), int(sys.argv[2])) if len(sys.argv) > 2 else (1, 40)
count = whole_runs(first, last)
if failures:
    print('\n'.join(failures))
    sys.exit(1)
print('check_stage: all checks hold (%d re-timed whole runs decoded)' % count)
