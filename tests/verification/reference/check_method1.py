#!/usr/bin/env python3
"""Hand checks of the reference's method 1: python3 check_method1.py

The building blocks against Terzaghi's table and values worked out by hand,
then whole runs of one clay layer under embankment lifts against closed forms."""
import contextlib
import io
import math
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import method1 as m1  # noqa: E402
import mkin  # noqa: E402
import ref  # noqa: E402
from selftest import curves_of, one_layer, terzaghi  # noqa: E402


class Switches:
    """The few switches the degree functions read."""

    def __init__(self, co0=0, co3=0, improvements=None):
        self.CalcOption = [co0, 1, 0, co3, 0, 0, 0, 0, 0]
        self.ImprovementTable = [None] + (improvements or [])


def records():
    return [0.0] * 16, [None] + [[0.0] * 16 for _ in range(3)], [0.0] * 4


class DegreeFunctions(unittest.TestCase):
    def test_terzaghi_table_and_switch(self):
        # Terzaghi's table: U = 50 % at Tv = 0.197, 90 % at Tv = 0.848
        self.assertAlmostEqual(m1.vertical_degree(0.197), 0.5, delta=0.005)
        self.assertAlmostEqual(m1.vertical_degree(0.848), 0.9, delta=0.001)
        # the switch is on the parabolic estimate: sqrt(4T/pi) = 0.53 at T = pi 0.53^2 / 4
        T = math.pi * 0.53 * 0.53 / 4.0
        self.assertEqual(m1.vertical_degree(0.999 * T), math.sqrt(4.0 * 0.999 * T / math.pi))
        self.assertAlmostEqual(m1.vertical_degree(1.001 * T),
                               1.0 - 10.0 ** ((1.781 - 1.001 * T) / 0.933) / 100.0, places=15)
        self.assertAlmostEqual(m1.vertical_degree(1.001 * T), 0.53, delta=0.001)

    def test_drain_degrees(self):
        # Barron: 1 - exp(-8 Th / F); Th = 0.1, F = 2 gives 1 - exp(-0.4)
        self.assertAlmostEqual(m1.radial_degree(0.1, 2.0), 0.3296799539643607, places=15)
        # method 1 record (De element 2, F element 3); ch = cv = 0.02, Hdr = 5 m; 60 days with
        # construction from 0 to 20: time 50 days
        DP, DPZ, ETZ = records()
        DP[2], DP[3] = 1.692, 2.0
        imp = [None, 1.0, 1.0, 0.0, 1.0, 1.5, 0.05, 0.0, 1.0, 0.0, 0.0]
        Uh = 1.0 - math.exp(-8.0 * (50.0 * 0.02 / (1.692 * 1.692)) / 2.0)
        Uv = math.sqrt(4.0 * (50.0 * 0.02 / 25.0) / math.pi)
        for co0, expected in ((0, Uh), (2, 1.0 - (1.0 - Uh) * (1.0 - Uv))):
            U = m1.U_after(Switches(co0, 0, [imp]), 1, 60.0, 0.0, 20.0, 0.0, 0.02, 0.02, 5.0,
                           DP, DPZ, ETZ, 0.0)
            self.assertAlmostEqual(U, expected, places=14, msg=co0)
        # the removal family uses the radial degree alone whatever CalcOption(0) is
        U = m1.U_unload_after(Switches(2, 0, [imp]), 1, 60.0, 0.0, 20.0, 0.0, 0.02, 0.02, 5.0,
                              DP, DPZ, ETZ, 0.0, [0.0] * 4)
        self.assertAlmostEqual(U, Uh, places=14)

    def test_zoned_drains_count_the_third_zone_twice(self):
        # zone degrees from F = 2, 4, 8 with De = 1 and Th = 0.25: 1 - exp(-1), 1 - exp(-0.5),
        # 1 - exp(-0.25); weights 1, 2, 3 give (U1 + 2 U2 + 6 U3) / 9
        zoned = [None, 4.0, 1.0, 0.0, 1.0, 1.5, 0.05, 0.0, 1.0, 0.0, 0.0]
        _, Z, ETZ = records()
        for z, (F, w) in enumerate(((2.0, 1.0), (4.0, 2.0), (8.0, 3.0)), start=1):
            Z[z][2], Z[z][3], Z[z][15] = 1.0, F, w
        U = m1.U_after(Switches(0, 1, [zoned]), 1, 12.5, 0.0, 0.0, 0.0, 0.02, 0.02, 5.0, Z[1], Z,
                       ETZ, 0.0)
        expected = ((1 - math.exp(-1.0)) + 2 * (1 - math.exp(-0.5))
                    + 6 * (1 - math.exp(-0.25))) / 9.0
        self.assertAlmostEqual(U, expected, places=14)

    def test_equivalent_time_inverts_the_vertical_degree(self):
        # U(teq cv / L^2) = Ur on both branches (no drain: L = Hdr = 5 m, cv = 0.02)
        M = Switches()
        DP, DPZ, ETZ = records()
        for Ur in (0.2, 0.45, 0.7, 0.95):
            teq = m1.equivalent_time(M, 0, 1.0, Ur, 0.02, 0.0, 5.0, DP, DPZ, ETZ)
            U = m1.U_after(M, 0, 10.0, 0.0, 20.0, teq, 0.02, 0.0, 5.0, DP, DPZ, ETZ, 0.0)
            self.assertAlmostEqual(U, Ur, places=12, msg=Ur)
        # Sprev >= S enters at Ur = 0.9999: T = 1.781 - 0.933 log10(0.01) = 3.647
        teq = m1.equivalent_time(M, 0, 1.0, 1.2, 0.02, 0.0, 5.0, DP, DPZ, ETZ)
        self.assertAlmostEqual(teq, 25.0 * 3.647 / 0.02, places=9)


class ZeroCoefficientsAndTimes(unittest.TestCase):
    def test_vertical_degree_outside_its_domain(self):
        # a time before the reference time, 0/0 and +inf; -0 keeps its sign (sqrt(-0) = -0)
        for T, expected in ((-0.5, 0.0), (math.nan, 0.0), (math.inf, 1.0), (0.16, 0.8 / math.sqrt(math.pi))):
            self.assertAlmostEqual(m1.vertical_degree(T), expected, places=15, msg=T)
        u = m1.vertical_degree(-0.0)
        self.assertEqual((u, math.copysign(1.0, u)), (0.0, -1.0))

    def test_equivalent_time_with_a_zero_coefficient_is_zero(self):
        # cv = 0 without drains, ch = 0 with drains (method 1 record: De at element 2), every zone
        DP, DPZ, ETZ = records()
        DP[2] = 1.692
        for z in (1, 2, 3):
            DPZ[z][2] = 1.692
        self.assertEqual(m1.equivalent_time(Switches(), 0, 1.0, 0.5, 0.0, 0.02, 5.0,
                                            DP, DPZ, ETZ), 0.0)
        drains = [None, 1.0, 1.0, 0.0, 1.0, 1.5, 0.05, 0.0, 1.0, 0.0, 0.0]
        self.assertEqual(m1.equivalent_time(Switches(0, 0, [drains]), 1, 1.0, 0.5, 0.02, 0.0, 5.0,
                                            DP, DPZ, ETZ), 0.0)
        zoned = [None, 4.0, 1.0, 0.0, 1.0, 1.5, 0.05, 0.0, 1.0, 0.0, 0.0]
        ETZ[1:] = [7.0, 7.0, 7.0]
        self.assertEqual(m1.equivalent_time(Switches(0, 1, [zoned]), 1, 1.0, 0.5, 0.02, 0.0, 5.0,
                                            DP, DPZ, ETZ), 0.0)
        self.assertEqual(ETZ[1:], [0.0, 0.0, 0.0])

    def test_rebound_shift_without_the_term_of_a_zero_coefficient(self):
        # removal from day 60 to 70 with teq = 12: tau = (60 + 70)/2 - 12 = 53, whatever Srb/S is
        rec = [0.0, 0.0, 1.692, 2.0] + [0.0] * 12
        for d, cv, ch in ((0, 0.0, 0.02), (1, 0.02, 0.0), (1, 0.02, -0.0)):
            self.assertEqual(m1._rebound_time(d, 0.4, 0.8, 60.0, 70.0, 12.0, cv, ch, 5.0, rec),
                             53.0, msg=(d, cv, ch))
        # with the coefficient the term is there: pi Up^2 Hdr^2 / (4 cv) = pi 0.25 25 / 0.08
        self.assertAlmostEqual(m1._rebound_time(0, 0.4, 0.8, 60.0, 70.0, 12.0, 0.02, 0.0, 5.0, rec),
                               math.pi * 0.25 * 25.0 / 0.08 + 53.0, places=10)


class ShiftSearch(unittest.TestCase):
    def test_brackets_the_sign_change(self):
        # a mismatch growing with the shift, zero at 37.3 days; by hand: 100 (mismatch < 0),
        # then bisection 50, 25, 37, 43, 40; from 40 the next step toward the lower bracket
        # (38) moves 2 days or less, so 40 (mismatch >= 0) is accepted
        search = m1.ShiftSearch()
        tshift, n, flag = 0.0, 0, False
        tried = []
        while not flag:
            tshift, n, flag = search.step((tshift - 37.3) * 1e-3, tshift, n, flag, 365.0)
            tried.append(tshift)
        self.assertEqual(tried, [100.0, 50.0, 25.0, 37.0, 43.0, 40.0, 40.0])

    def test_stops_after_100_iterations(self):
        search = m1.ShiftSearch()
        tshift, n, flag = 0.0, 0, False
        while not flag:
            tshift, n, flag = search.step(-1.0, tshift, n, flag, 365.0)
        self.assertEqual(n, 101)


def run(m, console=None):
    """Reads, distributes and analyses model m with method 1, points and elements; standard
    output goes to console (a text stream) when given."""
    m['options']['method'] = 1
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, 'm.in')
        with open(path, 'wb') as f:
            f.write(mkin.build(m))
        with contextlib.redirect_stdout(console or io.StringIO()):
            M = ref.read_input(path)
            ref.solve(M)
    return M


def e0_and_S(M, s, cc=0.5):
    """Start void ratio from curve A (2.0 at 10, 1.5 at 100, linear in log p) and the
    final settlement Cc H / (1 + e0) log10((p0 + dp) / p0) of the 10 m layer."""
    p0, dp = M.InitialStress[1][1], M.CumStress[1][1][s]
    e0 = 2.0 - 0.5 * (math.log10(p0) - 1.0)
    return e0, cc * 10.0 / (1.0 + e0) * math.log10((p0 + dp) / p0)


class PointSolver(unittest.TestCase):
    def test_single_ramp_stage_follows_terzaghi(self):
        M = run(one_layer([{'t1': 0, 't2': 20, 'code': 1, 'embs': [1]}]))
        _, S = e0_and_S(M, 1)
        self.assertAlmostEqual(M.CumFinalSettlementByStage[1][1][1], S, places=12)
        curve, ratio_a, _ = curves_of(M, 1, 1, 1)
        # half the elapsed construction time counts, the load fraction is t/te; afterwards the
        # time runs from the middle of the construction period (Hdr = 5 m, cv = 0.04)
        for t in (5, 20, 21, 60, 99):
            hand = S * terzaghi(t * 0.5) * t / 20.0 if t <= 20 else S * terzaghi(t - 10.0)
            self.assertAlmostEqual(curve[t], hand, places=12, msg=t)
            self.assertAlmostEqual(ratio_a[t], hand / S, places=12, msg=t)

    def test_curve_of_a_later_stage_copies_the_earlier_one_before_its_start(self):
        stages = [{'t1': 0, 't2': 10, 'code': 1, 'embs': [1]},
                  {'t1': 40, 't2': 50, 'code': 1, 'embs': [2]}]
        M = run(one_layer(stages, lifts=2))
        first, second = curves_of(M, 1, 1, 1)[0], curves_of(M, 1, 1, 2)[0]
        self.assertEqual(second[:40], first[:40])
        # the first curve goes on as if construction stopped after stage 1
        _, S1 = e0_and_S(M, 1)
        self.assertAlmostEqual(first[99], S1 * terzaghi(99 - 5.0), places=12)
        # at the stage change the second stage starts from what the first reached at its start
        # (the equivalent time puts it on its own curve there): no jump beyond a day's gain
        jump = second[41] - second[40]
        self.assertGreaterEqual(jump, -1e-12)
        self.assertLessEqual(jump, first[40] - first[38])

    def test_drained_stage_change_is_continuous(self):
        # vertical drains (method 1: De = 1.128 s, F(n)); the shift search matches the second
        # stage's curve to the first's at the stage start: the jump is >= 0 and at most the
        # settlement gained over two days
        m = one_layer([{'t1': 0, 't2': 20, 'code': 1, 'embs': [1]},
                       {'t1': 60, 't2': 80, 'code': 1, 'embs': [2]}], lifts=2)
        m['layers'][0]['imp'] = 1
        m['materials'][0]['r17'] = 1e-4
        m['improvements'] = [{'kind': 1, 'method': 1, 'flag': 0, 'pattern': 1, 's': 2.5,
                              'dw': 0.05, 'ratio': 1.0}]
        m['options']['duration'] = 300.0
        M = run(m)
        curve = curves_of(M, 1, 1, 2)[0]
        jump = curve[62] - curve[61]
        self.assertGreaterEqual(jump, 0.0)
        self.assertLessEqual(jump, curve[61] - curve[59])
        # both stages consolidate towards their final settlements
        S2 = M.CumFinalSettlementByStage[1][1][2]
        self.assertLess(curve[300], S2)
        self.assertGreater(curve[300], 0.9 * S2)

    def test_removal_of_all_load_holds_the_curve_at_the_rebound(self):
        # the removal's own final settlement is 0 and the rebound leaves the settlement above it:
        # the curve is held at Srb = Sprev - Cs H' / (1 + e) log10((p0 + dp1) / p0),
        # H' = H - Sprev, e the void ratio at the end of stage 1 (curve A at p0 + dp1)
        stages = [{'t1': 0, 't2': 20, 'code': 1, 'embs': [1]},
                  {'t1': 60, 't2': 70, 'code': -2, 'embs': [1]}]
        M = run(one_layer(stages, cs=0.05))
        _, S1 = e0_and_S(M, 1)
        p0, dp = M.InitialStress[1][1], M.CumStress[1][1][1]
        self.assertEqual(M.CumStress[1][1][2], 0.0)
        Sprev = S1 * terzaghi(60 - 10.0)
        e = 2.0 - 0.5 * (math.log10(p0 + dp) - 1.0)
        Srb = Sprev - 0.05 * (10.0 - Sprev) / (1.0 + e) * math.log10((p0 + dp) / p0)
        curve = curves_of(M, 1, 1, 2)[0]
        for t in (61, 65, 99):
            self.assertAlmostEqual(curve[t], Srb, places=12, msg=t)


    def test_sand_of_n_value_zero_is_announced_once_a_stage(self):
        # 0.04 p0 H log10((p0 + dp)/p0) / N with N = 0 and a load: +inf, announced at each of the
        # point's two stages and the element's two stages
        m = one_layer([{'t1': 0, 't2': 20, 'code': 1, 'embs': [1]},
                       {'t1': 40, 't2': 50, 'code': 1, 'embs': [2]}], lifts=2)
        m['materials'][0].update({'type': 2, 'method': 1, 'n': 0.0})
        m['options']['eon'] = 1
        console = io.StringIO()
        M = run(m, console)
        self.assertEqual(console.getvalue(), ' CHECK N VALUE\n' * 4)
        self.assertEqual(M.CumFinalSettlementByStage[1][1][1:], [math.inf, math.inf])


class ElementSolver(unittest.TestCase):
    def test_stage_degree_is_the_degree_at_the_next_stage_start(self):
        stages = [{'t1': 0, 't2': 10, 'code': 1, 'embs': [1]},
                  {'t1': 40, 't2': 50, 'code': 1, 'embs': [2]}]
        m = one_layer(stages, lifts=2)
        m['options']['eon'] = 1
        M = run(m)
        self.assertEqual(M.ElementStageTime[1:], [40.0, 100.0])
        # the ratio of the settlement at the step that reaches day 40 to stage 1's final
        # settlement: Terzaghi's degree at 40 - 5 days (Hdr = 5 m, cv = 0.04)
        self.assertAlmostEqual(M.ElementStageDegree[1][1], terzaghi(40 - 5.0), places=12)
        # the last stage's degree is the ratio at the last time point
        S2 = M.ElementFinalSettlementByStage[1][1][2]
        import struct
        curve = struct.unpack('<%dd' % M.TimePointCount, M.ElementCurves[0])
        self.assertAlmostEqual(M.ElementStageDegree[1][2], curve[-1] / S2, places=12)
        self.assertEqual(M.ElementCumFinalSettlementByStage[1][1][1:], [
            M.ElementFinalSettlementByStage[1][1][1], S2])


if __name__ == '__main__':
    unittest.main()
