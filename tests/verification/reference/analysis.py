"""Run sequence of the consolidation analysis and the result arrays it fills.

After the loads are distributed (ref.py), run_analysis(M):
  1. allocates every result array the result file reads (zeros: an analysis that does not run leaves
     them so) and copies the stresses into the store names;
  2. prepares the point compressibility tables (zeros unless MethodSwitch is 1 or 2);
  3. point analysis (PointAnalysisOn = 1): for p = 1..CalcPointCount the point solver of the method,
     then the schedule step (stage_results.adjust_schedule) and, in the final pass, the point stress
     reduction; while the schedule step asks for a repeat, the loop starts again at point 1 and the
     curves of the new pass overwrite those of the previous one in M.PointCurves (a CurveArea);
  4. element analysis (ElementAnalysisOn = 1): element compressibility tables, then for
     e = 1..LayerCount the element solver, the strength increase and the element stress reduction;
     curves to M.ElementCurves;
  5. the compaction-pile summary (always).

Hook for the method-1 solvers
-----------------------------
With MethodSwitch = 1 the glue imports the module `method1` (method1.py beside this file) at the first
use and calls, in run order,

    method1.solve_point(M, p)      for p = 1..CalcPointCount   (PointAnalysisOn = 1)
    method1.solve_element(M, e)    for e = 1..LayerCount       (ElementAnalysisOn = 1)

MethodSwitch = 2 calls method2.solve_point / method2.solve_element the same way. A solver receives the
model M (array convention in consolidation_shared: `Name`(a, b, c) is M.Name[c][b][a], 1-based) and
works on the column view consolidation_shared.point_column(M, p) / element_column(M, e), whose
attributes are the model's own lists for that column. Already filled when it is called:
  stresses      InitialStress, StressTotal, CumStress, StressIncrement (and StartStress only for
                MethodSwitch 2), with the Element twins
  tables        VoidRatioAtStart, VoidRatioAtEnd, StageMv, StageCurveCoef (and Element twins)
  removal list  M.RemovalStageCount, M.RemovalSourceStage[r], r = 1..RemovalStageCount
  run state     M.CoefCarryPoint, M.CoefCarryElement (cv/ch carried by the coefficient helper,
                0 at the start of the run), M.TimePointCount, M.TimeStep
It must fill (all allocated here as zeros):
  points        FinalSettlementByStage[p][j][s], CumFinalSettlementByStage[p][j][s],
                SecondarySettlement[p][j], DrainFactorStore[p][j][k] (k = 1..15), TimeAxis[i]
  elements      ElementFinalSettlementByStage[e][j][s], ElementCumFinalSettlementByStage[e][j][s],
                ElementSecondarySettlement[e][j], ElementDrainFactorStore[e][j][k],
                ElementStageDegree[e][s], ElementStageTime[s]
and append its curves with append_curve(M, values) (values 1-based, TimePointCount reals): at points
three curves per sublayer and stage, for elements two per sub-element, in the order the file holds them.
The result file writes CumFinalSettlementByStage, DrainFactorStore (elements 1..7), SecondarySettlement,
ElementStageDegree and ElementCumFinalSettlementByStage (and their element twins) from these arrays.
If method1.py is missing, a MethodSwitch-1 run writes what the model gives without the solver (no
curves, zero consolidation results) and says so on standard error.
"""

import importlib
import struct
import sys

import consolidation_shared as shared
import stage_results


def zeros3(a, b, c):
    """Nested zero list [a][b][c] with every level 1-based."""
    return [[[0.0] * (c + 1) for _ in range(b + 1)] for _ in range(a + 1)]


def zeros2(a, b):
    return [[0.0] * (b + 1) for _ in range(a + 1)]


def _copy_stresses(M, prefix, results, counts, columns):
    S = max(M.StageCount, 0)
    ini, tot, cum, inc, start = [None], [None], [None], [None], [None]
    for c in range(1, columns + 1):
        res = results[c]
        ini.append(res[0])
        tot.append(res[1])
        cum.append(res[2])
        inc.append(res[3])
        start.append(res[4])
    setattr(M, prefix + 'InitialStress', ini)
    setattr(M, prefix + 'StressTotal', tot)
    setattr(M, prefix + 'CumStress', cum)
    setattr(M, prefix + 'StressIncrement', inc)
    setattr(M, prefix + 'StartStress', start)
    L = max(M.LayerCount, 0)
    for name in ('VoidRatioAtStart', 'VoidRatioAtEnd', 'StageMv', 'StageCurveCoef',
                 'FinalSettlementByStage', 'CumFinalSettlementByStage'):
        setattr(M, prefix + name, zeros3(columns, L, S))
    setattr(M, prefix + 'SecondarySettlement', zeros2(columns, L))
    setattr(M, prefix + 'DrainFactorStore', zeros3(columns, L, 15))


def allocate(M, pres, eres):
    """Result arrays of the analyses, all zero, and the stresses under their store names."""
    S = max(M.StageCount, 0)
    P = max(M.CalcPointCount, 0)
    L = max(M.LayerCount, 0)
    NI = max(M.ImprovementCount, 0)
    _copy_stresses(M, '', pres, M.SublayerCount, P)
    if eres is None:
        empty = [None] + [([0.0] * (L + 1), zeros2(L, S), zeros2(L, S), zeros2(L, S), None)
                          for _ in range(L)]
        _copy_stresses(M, 'Element', empty, M.ElementSublayerCount, L)
    else:
        _copy_stresses(M, 'Element', eres, M.ElementSublayerCount, L)
    M.TimeAxis = [0.0] * (M.TimePointCount + 1)
    M.ElementStageTime = [0.0] * (S + 1)
    M.ElementStageDegree = zeros2(L, S)
    M.ElementCuByStage = zeros2(L, S)
    M.ElementPhiByStage = zeros2(L, S)
    M.ElementCuBase = [0.0] * (L + 1)
    M.ElementPhiFirst = [0.0] * (L + 1)
    M.PileSummary = zeros2(NI, 5)
    stage_results.init_run_state(M)
    M.CoefCarryPoint = shared.CoefCarry()
    M.CoefCarryElement = shared.CoefCarry()
    M.PointCurves = stage_results.CurveArea()
    M.ElementCurves = []
    M.CurveSink = M.PointCurves


def append_curve(M, values, count=None):
    """Append values[1..count] (count defaults to TimePointCount) to the curves being written."""
    if count is None:
        count = M.TimePointCount
    M.CurveSink.append(struct.pack('<%dd' % count, *values[1:count + 1]))


_solvers = {}


def solver(M):
    """The solver module of the model's method, or None (no solver for other method switches or when
    the method-1 module is not present)."""
    method = M.MethodSwitch
    if method not in (1, 2):
        return None
    if method not in _solvers:
        name = 'method1' if method == 1 else 'method2'
        try:
            _solvers[method] = importlib.import_module(name)
        except ModuleNotFoundError as err:
            if err.name != name:
                raise
            sys.stderr.write('ref.py: no %s module: its results are left as zeros\n' % name)
            _solvers[method] = None
    return _solvers[method]


def run_analysis(M, pres, eres):
    allocate(M, pres, eres)
    shared.prepare_point_tables(M)
    module = solver(M)
    if M.PointAnalysisOn == 1:
        point_loop(M, module)
    if M.ElementAnalysisOn == 1:
        shared.prepare_element_tables(M)
        M.CurveSink = M.ElementCurves
        for e in range(1, max(M.LayerCount, 0) + 1):
            M.CurrentLayer = e
            if module is not None:
                module.solve_element(M, e)
            stage_results.element_strength(M, e)
            stage_results.reduce_element_stresses(M, e)
    pile_summary(M)


def point_loop(M, module):
    """Solver and schedule step for every point; while the schedule asks for it, another pass over
    all points whose curves overwrite the previous pass's. The stresses are reduced in the final
    pass only, so every pass's solver sees the unreduced ones."""
    M.CurveSink = M.PointCurves
    N = M.CalcPointCount
    p = 1
    while p <= N:
        M.CurrentPoint = p
        if module is not None:
            module.solve_point(M, p)
        stage_results.adjust_schedule(M, p)
        if M.RepeatFlag == 0:
            stage_results.reduce_point_stresses(M, p)
        if p == M.CalcPointCount and M.RepeatFlag == 1:
            M.PointCurves.rewind()
            N = M.CalcPointCount
            p = 1
            continue
        p += 1


def pile_summary(M):
    """Replacement area ratio and the stress shares of soil and pile for every sand or gravel
    compaction-pile set whose composite flag is set."""
    area = 0.0
    for i in range(1, max(M.ImprovementCount, 0) + 1):
        T = M.ImprovementTable[i]
        X = M.ImprovementExtra[i]
        kind = shared.trunc(T[1])
        if kind not in (3, 6) or X[4] != 1.0:
            continue
        n = X[0] if kind == 3 else X[5]
        s = T[5]
        if T[4] == 1.0:
            area = s * s
        elif T[4] == 2.0:
            area = s * s * shared.sqrt(3.0) * 0.5
        d = T[6]
        a_s = shared.div(shared.PI * (d * d) * 0.25, area)
        mu_c = shared.div(1.0, (n - 1.0) * a_s + 1.0)
        mu_s = shared.div(n, (n - 1.0) * a_s + 1.0)
        M.PileSummary[i][1] = a_s
        M.PileSummary[i][2] = mu_c
        M.PileSummary[i][3] = mu_s
