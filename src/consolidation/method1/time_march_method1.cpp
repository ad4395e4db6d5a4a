// The method-1 time march: the settlement of one sublayer day by day. Inside a stage the load grows
// linearly over its construction period, after it the stage's own consolidation curve applies, and a new
// stage's curve is entered at the equivalent time that reproduces the settlement already reached. For
// drained clay the start of every later loading stage is made continuous by a time shift of the drains'
// curve; removal stages rebound.
#include <algorithm>

#include "consolidation/method1/degree_method1.hpp"
#include "consolidation/method1/method1_steps.hpp"
#include "consolidation/shared/drain_factors.hpp"
#include "consolidation/shared/ratio.hpp"

namespace consol1d {

namespace {

// The sublayer as the march sees it in the stage being marched.
struct Sublayer {
  std::int32_t j = 0;
  std::int32_t m = 0;            // stage material
  std::int32_t soil = 0;         // its soil type
  std::int32_t improvement = 0;  // improvement set, 0 none
  std::int32_t d = 0;            // drain-factor method of improved clay, 0 otherwise
};

// State of one march. It starts at day 0 in stage 1 with nothing settled.
struct March {
  double t = 0.0;   // current time
  double ts = 0.0;  // construction period of the active stage
  double te = 0.0;
  double tn = 0.0;  // start of the next stage
  std::int32_t s = 1;
  double S = 0.0;      // final settlement of the active stage
  double St = 0.0;     // settlement at t
  double Sprev = 0.0;  // settlement at which the active stage started
  double teq = 0.0;
  double tshift = 0.0;
  double trb = 0.0;
  double Srb = 0.0;
  double cv = 0.0, ch = 0.0, Hdr = 0.0;
  bool teqDone = false;  // the equivalent time (and rebound) of the active stage are computed
  bool reboundHeld = false;
  bool continuous = false;  // continuity with the previous stage reached (drained clay)
  std::int32_t mode = 0;    // continuity correction: 0 not begun, 1 searching at ts + 1, 2 done
  std::int32_t shiftIterations = 0;
  double savedT = 0.0;
  std::int32_t loaded = 0;  // stage whose times, final settlement and coefficients are in place (0: none)
};

struct Context {
  ModelStore& store;
  const Column& column;
  Method1Arrays& work;
  Sublayer sub;
};

Sublayer sublayer(const ModelStore& store, const Column& column, std::int32_t j, std::int32_t m) {
  Sublayer sub;
  sub.j = j;
  sub.m = m;
  sub.soil = m == 0 ? 0 : static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SoilType, m));
  sub.improvement = column.Improvement(j, column.entity);
  return sub;
}

// Drain records of improved clay, copied into the drain-factor store (zeros for anything else).
void prepare_drain_data(ModelStore& store, const Column& column, Method1Arrays& work, Sublayer& sub) {
  work.Drain.DrainReport.fill(0.0);
  sub.d = 0;
  if (sub.soil == kClay && sub.improvement != 0) {
    sub.d = drain_method(store, sub.improvement);
    compute_drain_factors(store, column, sub.j, sub.m, sub.improvement, work.Drain);
  }
  for (std::int32_t k = 1; k <= DrainReportSlot::Count; ++k)
    column.DrainFactorStore(k, sub.j, column.entity) = work.Drain.DrainReport(k);
}

Method1DegreeInputs degree_inputs(const Context& c, const March& k) {
  Method1DegreeInputs in;
  in.improvement = c.sub.improvement;
  in.ts = k.ts;
  in.te = k.te;
  in.teq = k.teq;
  in.tshift = k.tshift;
  in.trb = k.trb;
  in.cv = k.cv;
  in.ch = k.ch;
  in.Hdr = k.Hdr;
  return in;
}

// Times, final settlement and coefficients of the active stage.
void load_stage(const Context& c, March& k) {
  const ModelStore& store = c.store;
  k.ts = store.StageTable(StageRow::Start, k.s);
  k.te = store.StageTable(StageRow::End, k.s);
  if (k.s < store.StageCount) k.tn = store.StageTable(StageRow::Start, k.s + 1);
  const std::int32_t j = c.sub.j;
  k.S = c.column.FinalSettlementByStage(k.s, j, c.column.entity);
  k.cv = c.column.Coef.CoefVertical(j, k.s);
  k.ch = c.column.Coef.CoefRadial(j, k.s);
  k.Hdr = c.column.Coef.DrainageLength(j, k.s);
}

// Settlement at t by the sign of the active stage. A construction period of zero length (te = ts; for the
// first stage, whose load fraction counts from day 0, te = 0) is an instantaneous load: its ramp is complete.
void settle(Context& c, March& k) {
  const ModelStore& store = c.store;
  const std::int32_t sign = store.StageTable(StageRow::Code, k.s);
  const bool clay = c.sub.soil == kClay, sand = c.sub.soil == kSand;
  if (places_load(sign) && k.s == 1) {
    k.teq = 0.0;
    c.work.EquivTimeZoned.fill(0.0);
    if (k.t <= k.te) {
      if (clay) {
        const double U = degree_during_loading(store, c.work, degree_inputs(c, k), k.t);
        k.St = k.te == 0.0 ? k.S * U : k.S * U * k.t / k.te;
      }
      if (sand) k.St = k.te == 0.0 ? k.S : k.S * k.t / k.te;
    } else {
      if (clay) k.St = k.S * degree_after_loading(store, c.work, degree_inputs(c, k), k.t);
      if (sand) k.St = k.S;
    }
  } else if (places_load(sign)) {
    if (!clay && !sand) return;
    if (clay && !k.teqDone) {
      k.teq = equivalent_time(store, c.work, degree_inputs(c, k), k.S, k.Sprev);
      k.teqDone = true;
    }
    if (k.t <= k.te) {
      const double X = clay ? k.S * degree_during_loading(store, c.work, degree_inputs(c, k), k.t) : k.S;
      k.St = k.te == k.ts ? X : (X - k.Sprev) * (k.t - k.ts) / (k.te - k.ts) + k.Sprev;
    } else {
      k.St = clay ? k.S * degree_after_loading(store, c.work, degree_inputs(c, k), k.t) : k.S;
    }
  } else if (removes_load(sign) && clay) {
    if (!k.teqDone) {
      k.teq = equivalent_time(store, c.work, degree_inputs(c, k), k.S, k.Sprev);
      const Rebound r = rebound(store, c.column, c.work, c.sub.j, k.s, degree_inputs(c, k), k.S, k.Sprev);
      k.Srb = r.Srb;
      k.trb = r.trb;
      k.reboundHeld = r.held;
      k.teqDone = true;
    }
    if (k.reboundHeld) {
      k.St = k.Srb;
    } else if (k.t <= k.te) {
      const double X = k.S * degree_during_removal(store, c.work, degree_inputs(c, k), k.t);
      k.St = k.te == k.ts ? X : (X - k.Sprev) * (k.t - k.ts) / (k.te - k.ts) + k.Sprev;
    } else {
      k.St = k.S * degree_after_removal(store, c.work, degree_inputs(c, k), k.t);
    }
  }
}

// Drained clay entering a later loading stage: its curve must start where the previous stage's curve ended.
bool needs_continuity(const Context& c, const March& k) {
  return c.sub.soil == kClay && c.sub.d > 0 && k.s > 1 && places_load(c.store.StageTable(StageRow::Code, k.s));
}

// At the first step of such a stage the settlement one day after the stage start is brought to the previous
// stage's end (at most 1e-5 above it) by shifting the drains' time, then the step is computed at its own
// time with the shift found.
void make_continuous(Context& c, March& k) {
  const double tolerance = static_cast<double>(1e-5f);
  const double target = c.work.StageEndSettlement(k.s - 1);
  for (;;) {
    const double dS = k.St - target;
    if (dS >= 0.0 && dS <= tolerance) {
      k.continuous = true;
      break;
    }
    drain_time_shift_search(c.store, c.column.Search, dS, k.tshift, k.shiftIterations, k.continuous);
    settle(c, k);
    if (k.continuous) break;
  }
  if (k.mode == 1) {
    k.t = k.savedT;
    k.mode = 2;
    settle(c, k);
  }
}

// One time step i: settlement at t, stored (days before the curve's own stage start k0 keep the curve
// written before), then t advances.
void step(Context& c, March& k, std::int32_t i, std::int32_t k0) {
  // The stage's data are fixed during a march: they are read again only when the stage changes.
  if (k.loaded != k.s) {
    load_stage(c, k);
    k.loaded = k.s;
  }
  const bool continuity = needs_continuity(c, k) && !k.continuous;
  if (continuity && k.mode == 0) {
    k.savedT = k.t;
    k.t = k.ts + 1.0;
    k.mode = 1;
  }
  settle(c, k);
  if (continuity) make_continuous(c, k);
  Method1Arrays& w = c.work;
  w.OutCurve(i) = i > k0 ? k.St : w.SavedCurve(i);
  if (!c.column.is_element) c.column.TimeAxis(i) = k.t;
  k.t = k.t + c.store.TimeStep;
  w.OutRatioA(i) = consolidation_ratio(k.S, w.OutCurve(i));
}

// Degree a soil element has reached when its stage ends, from the sub-elements of its own layer.
void record_stage_degree(Context& c, const March& k, std::int32_t i) {
  const double r = consolidation_ratio(k.S, c.work.OutCurve(i));
  const std::int32_t e = c.column.entity;
  if (c.column.Layer(c.sub.j, e) == e) c.store.ElementStageDegree(k.s, e) = r;
}

// Stage change once t has passed the next stage's start (stages advance at most up to K): the new stage
// starts from the settlement the old one reached then, with its per-stage state cleared.
void change_stage(Context& c, March& k, std::int32_t i, std::int32_t K) {
  ModelStore& store = c.store;
  if (!(k.s < K && k.t > k.tn && i < store.TimePointCount && k.s < store.StageCount)) return;
  const std::int32_t sign = store.StageTable(StageRow::Code, k.s);
  if (c.sub.soil == kClay) {
    if (places_load(sign)) k.Sprev = k.S * degree_after_loading(store, c.work, degree_inputs(c, k), k.tn);
    if (removes_load(sign))
      k.Sprev = k.reboundHeld ? k.Srb : k.S * degree_after_removal(store, c.work, degree_inputs(c, k), k.tn);
    k.teqDone = false;
    k.continuous = false;
    k.mode = 0;
    k.shiftIterations = 0;
    c.column.Search.LastShift = 0;
    k.tshift = 0.0;
    k.reboundHeld = false;
  } else if (c.sub.soil == kSand && sign != 0) {
    k.Sprev = k.St;
  }
  if (c.column.is_element) record_stage_degree(c, k, i);
  c.work.StageEndSettlement(k.s) = k.Sprev;
  k.s = k.s + 1;
}

// A soil element's step in a stage where it has no consolidating soil: time and stage stand still and the
// curves keep what the saved curves hold up to the stage start.
void hold_step(Context& c, March& k, std::int32_t k0) {
  Method1Arrays& w = c.work;
  const std::int64_t upTo = static_cast<std::int64_t>(k0) + 1;
  if (c.sub.m == 0) {
    copy_leading(w.OutCurve, w.SavedCurve, upTo - 1);
    k.S = 0.0;
  } else {
    copy_leading(w.OutCurve, w.SavedCurve, upTo);
    k.S = c.column.FinalSettlementByStage(k.s, c.sub.j, c.column.entity);
  }
  copy_leading(w.OutRatioA, w.SavedRatioA, upTo);
  copy_leading(w.OutRatioB, w.SavedRatioB, upTo);
  k.loaded = 0;  // the final settlement was set here: the next step reads the stage's own again
}

// The saved curves become copies of the current ones at the end of every step of a soil element. After the
// first step's full copy a step changes the current curves at its own time point only (a held step copies
// back values both already share), so refreshing that point keeps the copies whole.
void keep_saved_copies(Method1Arrays& w, std::int32_t i) {
  w.SavedCurvesSet = true;
  if (i == 1 || w.FullSavedCopies) {
    w.SavedCurve = w.OutCurve;
    w.SavedRatioA = w.OutRatioA;
    w.SavedRatioB = w.OutRatioB;
    return;
  }
  w.SavedCurve(i) = w.OutCurve(i);
  w.SavedRatioA(i) = w.OutRatioA(i);
  w.SavedRatioB(i) = w.OutRatioB(i);
}

}  // namespace

void copy_leading(Array<double, 1>& to, const Array<double, 1>& from, std::int64_t count) {
  const std::int64_t n = std::min(count, to.extent(1));
  for (std::int64_t i = 1; i <= n; ++i) to(i) = from(i);
}

MarchResult time_march(ModelStore& store, const Column& column, Method1Arrays& work, std::int32_t j, std::int32_t K,
                       std::int32_t m) {
  Context c{store, column, work, sublayer(store, column, j, m)};
  if (!column.is_element) prepare_drain_data(store, column, work, c.sub);
  March k;
  std::int32_t k0 = store.StageTable(StageRow::Start, K);
  const std::int32_t NT = store.TimePointCount;
  for (std::int32_t i = 1; i <= NT; ++i) {
    if (column.is_element) {
      c.sub = sublayer(store, column, j, stage_material(store, column, j, k.s));
      k0 = store.StageTable(StageRow::Start, k.s);
      // The saved curves come from the sub-element solved before until this one first writes them.
      const bool reads_saved = !consolidates(store, c.sub.m) || k0 >= i;
      if (reads_saved && !work.SavedCurvesSet) work.SavedCurvesReadFirst = true;
      if (!consolidates(store, c.sub.m)) {
        hold_step(c, k, k0);
        keep_saved_copies(work, i);
        continue;
      }
      prepare_drain_data(store, column, work, c.sub);
    }
    step(c, k, i, k0);
    change_stage(c, k, i, K);
    if (column.is_element) {
      if (i == NT && k.s == store.StageCount) record_stage_degree(c, k, i);
      column.CumFinalSettlementByStage(k.s, j, column.entity) = k.S;
      keep_saved_copies(work, i);
    }
  }
  return MarchResult{k.S, c.sub.m};
}

}  // namespace consol1d
