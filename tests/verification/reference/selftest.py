#!/usr/bin/env python3
"""Hand checks of the reference's consolidation helpers and method 2: python3 selftest.py"""
import contextlib
import io
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import consolidation_shared as shared  # noqa: E402
import method2  # noqa: E402
import mkin  # noqa: E402
import ref  # noqa: E402
import stage_results  # noqa: E402


def run_model(m):
    """Reads, distributes and analyses model m in process; returns the model store."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, 'm.in')
        with open(path, 'wb') as f:
            f.write(mkin.build(m))
        with contextlib.redirect_stdout(io.StringIO()):
            M = ref.read_input(path)
            ref.solve(M)
    return M


def one_layer(stages, lifts=1, cs=0.0):
    """A 10 m clay layer (drainage code 2, cv 0.04 m2/day) under embankment lifts, one point."""
    nodes = [(-30, 0), (30, 0), (30, -10), (-30, -10), (-10, 0), (10, 0)]
    edges = [(1, 5), (5, 6), (6, 2), (2, 3), (3, 4), (4, 1)]
    embs = []
    base = (5, 6)
    for k in range(lifts):
        h = 2.0 * (k + 1)
        nodes += [(-10 + h, h), (10 - h, h)]
        left, right = len(nodes) - 1, len(nodes)
        edges += [(base[1], right), (right, left), (left, base[0])]
        first = 2 if k == 0 else len(edges) - 5
        embs.append({'edges': [first, len(edges) - 2, len(edges) - 1, len(edges)], 'mat': 2})
        base = (left, right)
    return {'base': 'h', 'title': 'hand', 'nodes': nodes, 'edges': edges,
            'layers': [{'edges': [1, 2, 3, 4, 5, 6], 'mat': 1}], 'embs': embs, 'points': [0.3],
            'materials': [{'gt': 16.0, 'gs': 17.0, 'type': 1, 'method': 1, 'cc': 0.5, 'cr': 0.05,
                           'cs': cs, 'drain': 2, 'ca': 1, 'cc_curve': 1},
                          {'gt': 19.0, 'gs': 20.0, 'type': 2, 'method': 0}],
            'stages': stages, 'options': {'pon': 1, 'eon': 0, 'method': 2, 'duration': 100.0},
            'curves': {'a': [[(10.0, 2.0), (100.0, 1.5)]], 'b': [], 'c': [[(50.0, 0.04)]]},
            'calc_options': [0, 1, 0, 0, 0, 0, 0, 5, 20], 'constants': {'gw': 10.0, 'tu': 4}}


def two_layers(stages):
    """one_layer's ground split at -5 m into two clay layers, under two lifts."""
    m = one_layer(stages, lifts=2)
    m['nodes'] += [(30, -5), (-30, -5)]
    a, b = len(m['nodes']) - 1, len(m['nodes'])
    m['edges'] += [(2, a), (a, b), (b, 1), (a, 3), (4, b)]
    n = len(m['edges'])
    m['layers'] = [{'edges': [1, 2, 3, n - 4, n - 3, n - 2], 'mat': 1},
                   {'edges': [n - 3, n - 1, 5, n], 'mat': 1}]
    return m


def terzaghi(tau, cv=0.04, hd=5.0):
    """Mean degree, U = sqrt(4 Tv / pi) up to U = 0.53, then 1 - 10^((1.781 - Tv)/0.933)/100."""
    tv = tau * cv / (hd * hd)
    u = math.sqrt(4.0 * tv / math.pi)
    return u if u <= 0.53 else 1.0 - 10.0 ** ((1.781 - tv) / 0.933) / 100.0


def curves_of(M, p, j, s):
    """The three curves (settlement, ratio A, ratio B) of sublayer j of point p after stage s."""
    import struct
    NT, S = M.TimePointCount, M.StageCount
    k = ((sum(M.SublayerCount[1:p]) + j - 1) * S + s - 1) * 3
    return [struct.unpack('<%dd' % NT, M.PointCurves[k + c]) for c in range(3)]


class Helpers(unittest.TestCase):
    def test_sand_void_ratio(self):
        # the constant below 2.5 for 4 <= N < 10; a log-linear segment; extrapolation beyond 500
        # and below 2 for dense sand: e = ea - (ea - eb) ln(x/pa) / ln(pb/pa)
        cases = [(5.0, 1.0, 0.769), (2.0, 2.4, 0.956), (12.0, 1.5, 0.586),
                 (20.0, 40.0, 0.532 - 0.011 * math.log(40 / 30) / math.log(50 / 30)),
                 (60.0, 600.0, 0.359 - 0.004 * math.log(600 / 300) / math.log(500 / 300)),
                 (35.0, 1.0, 0.490 - 0.006 * math.log(1 / 2) / math.log(3 / 2))]
        for N, x, e in cases:
            self.assertAlmostEqual(shared.sand_void_ratio(N, x), e, places=12, msg=(N, x))

    def test_ratio_zeroes_tiny_numerator_and_clamps(self):
        v = [0.0, 5e-5, 3.0, -3.0]
        self.assertEqual(shared.ratio(2.0, v, 1), 0.0)
        self.assertEqual(v[1], 0.0)                          # zeroed in the caller's array
        self.assertEqual(shared.ratio(0.0, v, 2), 100.0)     # 3 / 1e-20, clamped
        self.assertEqual(shared.ratio(0.01, v, 3), -100.0)

    def test_curve_lookup_edges(self):
        pts = [[10.0, 2.0], [100.0, 1.5], [1000.0, 1.0]]
        self.assertEqual(shared.curve_value(pts, 'A', 5.0), 2.0)
        self.assertEqual(shared.curve_value(pts, 'A', 1000.0), 1.0)
        self.assertEqual(shared.curve_value(pts, 'A', 100.0), 1.5)   # on a point: segment above
        self.assertAlmostEqual(shared.curve_value(pts, 'A', math.sqrt(10.0) * 10.0), 1.75, places=12)
        self.assertAlmostEqual(shared.curve_value(pts, 'B', math.sqrt(10.0) * 10.0),
                               math.sqrt(2.0 * 1.5), places=12)       # geometric mean in log-log

    def test_drain_factors(self):
        n = 25.0
        closed = n * n / (n * n - 1) * math.log(n) - (3 * n * n - 1) / (4 * n * n)
        self.assertAlmostEqual(shared.barron_f(n), closed, places=12)
        # method 2 with n >= 20: ln n - 0.75; method 4, well resistance only: 0.8 L
        # with L = 32/pi^2 kh/kw (l/dw)^2
        dp, _, _ = shared._drain_record(2, 0, 5.0, 4.0, 1e-8, 1.25, 0.05, 1e-4, 0.15, 3.0, 1e-8)
        self.assertAlmostEqual(dp[9], math.log(25.0) - 0.75, places=12)
        dp, _, _ = shared._drain_record(4, 1, 5.0, 4.0, 1e-8, 1.25, 0.05, 1e-4, 0.15, 3.0, 1e-8)
        L = 32 / math.pi ** 2 * 1e-8 / 1e-4 * (4.0 / 0.05) ** 2
        self.assertAlmostEqual(dp[7], 0.8 * L, places=12)


class MethodTwo(unittest.TestCase):
    def test_single_ramp_stage_follows_terzaghi(self):
        M = run_model(one_layer([{'t1': 0, 't2': 20, 'code': 1, 'embs': [1]}]))
        p0, dp = M.InitialStress[1][1], M.CumStress[1][1][1]
        # e0 from curve A (linear in log p), S = Cc H / (1 + e0) log10((p0 + dp) / p0)
        e0 = 2.0 - 0.5 * (math.log10(p0) - 1.0)
        S = math.log10((p0 + dp) / p0) * 0.5 * 10.0 / (1.0 + e0)
        self.assertAlmostEqual(M.CumFinalSettlementByStage[1][1][1], S, places=12)
        curve = curves_of(M, 1, 1, 1)[0]
        for t in (5, 20, 21, 60, 100):
            hand = S * terzaghi(t * 0.5) * t / 20.0 if t <= 20 else S * terzaghi(t - 10.0)
            self.assertAlmostEqual(curve[t], hand, places=12, msg=t)

    def test_two_removals_of_one_loading_stage(self):
        stages = [{'t1': 0, 't2': 10, 'code': 1, 'embs': [1]}, {'t1': 10, 't2': 20, 'code': 1, 'embs': [2]},
                  {'t1': 40, 't2': 45, 'code': -1, 'embs': [2]}, {'t1': 60, 't2': 65, 'code': -1, 'embs': [1]}]
        M = run_model(one_layer(stages, lifts=2, cs=0.05))
        self.assertEqual(M.RemovalSourceStage[1:], [2, 2])
        F = M.FinalSettlementByStage[1][1]
        first, second = curves_of(M, 1, 1, 3)[0], curves_of(M, 1, 1, 4)[0]
        S1, S2 = F[1], F[2]

        def c1(t):
            return S1 * terzaghi(t - 5.0)           # stage 1 consolidates on after its ramp
        # the first removal freezes stage 2 at what it reached when the removal started (t = 40),
        # less the swelling Cs H / (1 + e) log10(p / pe) of the thickness left then
        scur = c1(40) + S2 * terzaghi(40 - 15.0)
        p = M.StartStress[1][1][3]
        R3 = 0.05 * (10.0 - scur) / (M.VoidRatioAtEnd[1][1][2] + 1.0) * math.log10(
            p / (p + M.StressIncrement[1][1][3]))
        for t in (41, 50, 59):
            self.assertAlmostEqual(first[t] - c1(t), S2 * terzaghi(25.0) - R3, places=12, msg=t)
        # the second removal rebounds half its swelling (point rule) from the first one's frozen
        # value: the settlement curve drops by exactly that and stays there, while stage 1 goes on
        H = 10.0 - first[60]
        p = M.StartStress[1][1][4]
        pe = p + M.StressIncrement[1][1][4]
        e = M.VoidRatioAtEnd[1][1][3]
        R = 0.05 * H / (e + 1.0) * math.log10(p / pe) * 0.5
        self.assertAlmostEqual(second[61] - first[61], -R, places=12)
        # the cumulative final settlement is stage 1's plus the frozen value, not 1.7 times it
        frozen = M.CumFinalSettlementByStage[1][1][4] - S1
        self.assertAlmostEqual(second[100] - frozen, S1 * terzaghi(100 - 5.0), places=12)

    def test_removal_during_the_ramp_freezes_the_ramp_value(self):
        # the removal starts at day 10 while stage 1 (days 0-20) is still being placed: stage 1 has
        # reached S1 U(10/2) 10/20 then (half-time rule and load share), not S1 U(10 - 10) = 0
        stages = [{'t1': 0, 't2': 20, 'code': 1, 'embs': [1]},
                  {'t1': 10, 't2': 15, 'code': -1, 'embs': [1]}]
        M = run_model(one_layer(stages, cs=0.05))
        S1 = M.FinalSettlementByStage[1][1][1]
        reached = S1 * terzaghi(5.0) * 0.5
        p = M.StartStress[1][1][2]
        R = 0.05 * (10.0 - reached) / (M.VoidRatioAtEnd[1][1][1] + 1.0) * math.log10(
            p / (p + M.StressIncrement[1][1][2]))
        curve = curves_of(M, 1, 1, 2)[0]
        for t in (11, 15, 60, 100):
            self.assertAlmostEqual(curve[t], reached - R, places=12, msg=t)

    def test_element_keeps_its_curve_through_a_stage_without_soil(self):
        # stage 2 empties the layer (material 0), stage 3 puts the clay back under a second lift
        stages = [{'t1': 0, 't2': 20, 'code': 1, 'embs': [1]},
                  {'t1': 40, 't2': 45, 'code': 0, 'reps': [(1, 0, 1)]},
                  {'t1': 60, 't2': 65, 'code': 1, 'embs': [2], 'reps': [(1, 1, 1)]}]
        m = one_layer(stages, lifts=2)
        m['options']['eon'] = 1
        M = run_model(m)
        NT = M.TimePointCount
        for j in range(1, M.ElementSublayerCount[1] + 1):
            S1, S3 = (M.ElementFinalSettlementByStage[1][j][s] for s in (1, 3))
            curve = struct.unpack('<%dd' % NT, M.ElementCurves[2 * (j - 1)])
            # stage 1 consolidates from mid-ramp (day 10); stage 3 adds its own from day 62.5
            for t in (30, 60):
                self.assertAlmostEqual(curve[t], S1 * terzaghi(t - 10.0), places=12, msg=(j, t))
            self.assertAlmostEqual(curve[100], S1 * terzaghi(90.0) + S3 * terzaghi(37.5),
                                   places=12, msg=j)
        # the point writes a curve per stage: stage 3 starts again from the written zero curve
        self.assertEqual(curves_of(M, 1, 1, 3)[0][30], 0.0)

    def test_removal_of_a_stage_without_soil_reads_no_other_sublayer(self):
        # the lower layer is emptied in stage 2 and filled again when stage 2's lift is removed: the
        # removal's cumulative final settlement is its source's record less the source's S plus the
        # frozen value, all 0 there (no soil in stage 2, no swelling with Cs = 0), not minus the S
        # that stage 2 gave the upper sublayer
        stages = [{'t1': 0, 't2': 10, 'code': 1, 'embs': [1]},
                  {'t1': 20, 't2': 25, 'code': 1, 'embs': [2], 'reps': [(2, 0, 1)]},
                  {'t1': 40, 't2': 45, 'code': -1, 'embs': [2], 'reps': [(2, 1, 1)]}]
        M = run_model(two_layers(stages))
        self.assertEqual(M.RemovalSourceStage[1:], [2])
        self.assertGreater(M.FinalSettlementByStage[1][1][2], 0.1)
        self.assertEqual(M.CumFinalSettlementByStage[1][2][3], 0.0)


class NonFiniteRules(unittest.TestCase):
    """The rules that replace what would be an infinite or undefined value."""

    def test_log10_of_a_stress_ratio(self):
        # a stress that is not positive or NaN counts 0; otherwise log10(a/b) as it is
        for a, b, expected in ((100.0, 10.0, 1.0), (10.0, 100.0, -1.0), (-5.0, 10.0, 0.0),
                               (0.0, 10.0, 0.0), (10.0, 0.0, 0.0), (10.0, -0.0, 0.0),
                               (math.nan, 10.0, 0.0), (10.0, math.nan, 0.0)):
            self.assertEqual(shared.log10_ratio(a, b), expected, msg=(a, b))

    def test_removal_below_zero_effective_stress_settles_nothing(self):
        # a first stage removing a heavy lift that was never placed: p0 + dp <= 0 in the top
        # sublayer, so log10((p0 + dp)/p0) counts 0 and so does its final settlement
        stages = [{'t1': 0, 't2': 10, 'code': -1, 'embs': [1]},
                  {'t1': 30, 't2': 35, 'code': 1, 'embs': [2]}]
        m = one_layer(stages, lifts=2, cs=0.05)
        m['materials'][1].update({'gt': 150.0, 'gs': 150.0})
        M = run_model(m)
        self.assertLessEqual(M.StartStress[1][1][1] + M.StressIncrement[1][1][1], 0.0)
        self.assertEqual(M.FinalSettlementByStage[1][1][1], 0.0)

    def test_method2_vertical_degree_outside_its_domain(self):
        # Tv = tau cv / hd^2: negative before the reference time, 0/0 with hd = 0 at tau = 0,
        # +inf with hd = 0 later (1 - 10^-inf / 100 = 1); -0 keeps its sign (sqrt(-0) = -0)
        for tau, hd, expected in ((-10.0, 5.0, 0.0), (0.0, 0.0, 0.0), (10.0, 0.0, 1.0),
                                  (6.25, 5.0, math.sqrt(4.0 * 0.01 / math.pi))):
            self.assertEqual(method2.vertical_degree(tau, 0.04, hd), expected, msg=(tau, hd))
        u = method2.vertical_degree(-0.0, 0.04, 5.0)
        self.assertEqual((u, math.copysign(1.0, u)), (0.0, -1.0))

    def test_method2_drain_type_outside_1_to_4_is_no_drain(self):
        # the vertical degree alone, plain and zoned: Tv = 6.25 0.04 / 25 = 0.01, U = sqrt(0.04/pi)
        for kind, co3 in ((1, 0), (4, 1)):
            for d in (5, -1):
                M = type('M', (), {})()
                M.CalcOption = [0, 1, 0, co3, 0, 0, 0, 0, 0]
                M.ImprovementTable = [None, [0.0, float(kind), float(d)] + [0.0] * 8]
                params, zoned = shared.new_drain_params()
                self.assertEqual(method2.degree(M, 1, 6.25, 0.04, 0.02, 5.0, params, zoned),
                                 math.sqrt(4.0 * 0.01 / math.pi), msg=(kind, d))

    def test_drain_sets_a_layer_uses_need_a_drain_factor(self):
        # (drain-factor method, pattern, spacing, diameter, named by a layer) -> offending?
        # De = 1.128 s for pattern 1 and 1.05 s otherwise; n = De / dw must be finite and not 1
        cases = [((1, 1, 1.5, 0.05, True), False), ((1, 1, 0.0, 0.05, True), True),
                 ((2, 2, -1.0, 0.05, True), True), ((3, 1, 1.5, 0.0, True), True),
                 ((4, 1, 1.5, math.nan, True), True), ((1, 1, math.nan, 0.05, True), True),
                 ((1, 1, 1.0, 1.128, True), True), ((2, 2, 1.0, 1.05, True), True),
                 ((1, 2, 1.0, 1.128, True), False), ((0, 1, 0.0, 0.0, True), False),
                 ((5, 1, 0.0, 0.0, True), False), ((1, 1, 0.0, 0.0, False), False)]
        for (d, pattern, sp, dw, named), bad in cases:
            M = type('M', (), {})()
            M.LayerCount, M.ImprovementCount = 2, 1
            M.LayerImprovement = [0, 0, 1 if named else 0]
            M.ImprovementTable = [None, [0.0, 1.0, float(d), 0.0, float(pattern), sp, dw,
                                         0.0, 0.0, 0.0, 0.0]]
            problem = shared.check_drain_sets(M)
            self.assertEqual(problem is not None, bad, msg=(d, pattern, sp, dw, named))
            if bad:
                self.assertIn('improvement set 1', problem)
                self.assertIn('soil layer 2', problem)
        # a whole run: status 4 and no result file
        m = one_layer([{'t1': 0, 't2': 20, 'code': 1, 'embs': [1]}])
        m['layers'][0]['imp'] = 1
        m['improvements'] = [{'kind': 1, 'method': 1, 'pattern': 1, 's': 0.0, 'dw': 0.05}]
        with tempfile.TemporaryDirectory() as d:
            path, out = os.path.join(d, 'm.in'), os.path.join(d, 'm.GNP')
            with open(path, 'wb') as f:
                f.write(mkin.build(m))
            run = subprocess.run([sys.executable, ref.__file__, path, out], capture_output=True,
                                 text=True)
            self.assertEqual(run.returncode, 4)
            self.assertIn('record 6.5 (improvement set 1)', run.stderr)
            self.assertFalse(os.path.exists(out))

    def test_stage_days_outside_the_32_bit_range(self):
        smallest = -2 ** 31
        for v, day in ((12.7, 12), (-12.7, -12), (2147483647.0, 2147483647), (3e9, smallest),
                       (-3e9, smallest), (math.nan, smallest), (math.inf, smallest)):
            self.assertEqual(ref.stage_day(v), day, msg=v)
        # sums of stage days saturate instead of wrapping
        for v, day in ((smallest - 100, smallest), (2 ** 31 + 5, 2 ** 31 - 1), (-7, -7)):
            self.assertEqual(stage_results._day(v), day, msg=v)


if __name__ == '__main__':
    unittest.main()
