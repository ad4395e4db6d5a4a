// Time loop of one stage of one sublayer under method 2: the stage's own contribution (ramp, after the
// ramp, or the immediate rebound of a removal) superposed on the curve of the stages before it, with the
// bookkeeping at the start of every later stage that the thickness and rebound rules read.
#include "consolidation/method2/degree_method2.hpp"
#include "consolidation/method2/stage_method2.hpp"
#include "consolidation/shared/ratio.hpp"

namespace consol1d {

namespace {

// What a removal stage measures its frozen value against.
struct RemovalReference {
  std::int32_t source = 0;  // the loading stage it removes (0: none before it)
  std::int32_t column = 0;  // the removal-list column holding the source's record at stage starts and times
  // The source was already removed by an earlier removal that has rebounded: that removal's frozen value is
  // the reference and the source's history, so the load is not taken away twice. An earlier removal that
  // never rebounded (skipped, or starting after the analysis end) froze nothing: the source is still live.
  bool chained = false;
  double frozen = 0.0;
};

// First removal whose source is stage s (0: s is no removal source).
std::int32_t removal_list_position(const ModelStore& store, std::int32_t s) {
  for (std::int32_t q = 1; q <= store.RemovalStageCount; ++q) {
    if (store.RemovalSourceStage(q) == s) return q;
  }
  return 0;
}

RemovalReference removal_reference(const ModelStore& store, const Method2State& w, std::int32_t r) {
  RemovalReference ref;
  ref.source = store.RemovalSourceStage(r);
  ref.column = r;
  if (ref.source == 0) return ref;
  for (std::int32_t q = r - 1; q >= 1; --q) {
    if (store.RemovalSourceStage(q) == ref.source && w.WorkRemovalRebounded(q) != 0) {
      ref.chained = true;
      ref.frozen = w.WorkRemovalFrozen(q);
      return ref;
    }
  }
  ref.column = removal_list_position(store, ref.source);
  return ref;
}

// One stage's time loop; the members are the stage's constants and the flags the loop sets.
class StageMarch {
 public:
  StageMarch(ModelStore& store, const Column& column, std::int32_t j, std::int32_t s, const StageSettlement& stage)
      : store_(store),
        w_(column.Method2),
        column_(column),
        j_(j),
        s_(s),
        st_(stage),
        clay_(stage.T == 1),
        ts_(static_cast<double>(store.StageTable(StageRow::Start, s))),
        te_(static_cast<double>(store.StageTable(StageRow::End, s))),
        in_{stage.imp, column.Coef.CoefVertical(j, s), column.Coef.CoefRadial(j, s), column.Coef.DrainageLength(j, s),
            column_drain(column)} {}

  void run(SublayerProgress& progress) {
    const std::int32_t e = column_.entity;
    const std::int32_t n_stages = store_.StageCount;
    const std::int32_t k0 = store_.StageTable(StageRow::Start, s_);
    r_ = progress.removal;
    L_ = removal_list_position(store_, s_);
    if (removes_load(st_.g)) ref_ = removal_reference(store_, w_, r_);

    std::int32_t kk = 1;  // stages whose start has been crossed; kk + 1 is the next one
    double t = 0.0;
    for (std::int32_t i = 1; i <= store_.TimePointCount; ++i) {
      const double t_next = kk < n_stages ? static_cast<double>(store_.StageTable(StageRow::Start, kk + 1)) : 0.0;
      const double v = contribution(t, i);
      record_cumulative();
      if (L_ > 0) w_.WorkRemovedHistory(i, L_) = v;
      if (i > k0) {
        w_.CurveAccum(i) = w_.CurveAccum(i) + v;
      } else {
        w_.CurveAccum(i) = w_.SavedCurve(i);
      }
      column_.TimeAxis(i) = t;
      if (!column_.is_element && t > ts_) {
        w_.RatioAccum(i) = consolidation_ratio(w_.WorkCumFinal(s_), w_.CurveAccum(i));
      }
      t = t + store_.TimeStep;
      // Crossing the start of stage kk + 1: what this stage has contributed by then.
      if (t > t_next && kk < n_stages) {
        const double wv = s_ > kk ? 0.0 : contribution_at_next_start(t_next, i);
        kk = kk + 1;
        if (L_ > 0) w_.WorkRemovedAtStart(kk, L_) = wv;
        w_.WorkSettlementAtStart(kk) = w_.WorkSettlementAtStart(kk) + wv;
        if (column_.is_element && kk == s_ + 1) record_stage_degree(s_, i);
      }
      if (column_.is_element && s_ == n_stages && i == store_.TimePointCount) record_stage_degree(s_, i);
    }
    w_.OutCurve = w_.CurveAccum;
    if (!column_.is_element) w_.OutRatioA = w_.RatioAccum;
    column_.CumFinalSettlementByStage(s_, j_, e) = w_.WorkCumFinal(s_);
    progress.Slast = w_.WorkCumFinal(s_);
  }

 private:
  // Share of the load placed by time t on the ramp ts..te (the first stage's ramp is counted from 0).
  double ramp_share(double t) const {
    if (s_ == 1) return te_ == 0.0 ? 1.0 : t / te_;  // a first stage ending at 0 is complete at 0
    return (t - ts_) / (te_ - ts_);
  }

  // Contribution v of this stage at time t (time point i).
  double contribution(double t, std::int32_t i) {
    if (ts_ >= t) return 0.0;
    const double S = st_.S;
    if (places_load(st_.g)) {
      if (t <= te_)
        return clay_ ? S * degree_during_ramp(store_, w_, in_, t, ts_, te_) * ramp_share(t) : S * ramp_share(t);
      return clay_ ? S * degree_after_ramp(store_, w_, in_, t, ts_, te_) : S;
    }
    if (removes_load(st_.g) && clay_) {
      if (!rebound_done_) {
        const double Sref = ref_.chained ? ref_.frozen : w_.WorkRemovedAtStart(s_, ref_.column);
        F_ = rebound_frozen_value(store_, column_, j_, s_, Sref, w_.WorkSettlementAtStart(s_), r_);
        w_.WorkRemovalFrozen(r_) = F_;
        w_.WorkRemovalRebounded(r_) = 1;
        rebound_done_ = true;
      }
      return removal_contribution(F_, source_history(i));
    }
    return 0.0;  // sand on removal; a stage that neither loads nor removes adds nothing
  }

  // Contribution of this stage, already started, when a later stage starts at t_next.
  double contribution_at_next_start(double t_next, std::int32_t i) {
    const double S = st_.S;
    if (st_.g == 0) return 0.0;
    if (!clay_) return places_load(st_.g) ? S : 0.0;
    if (removes_load(st_.g)) return removal_contribution(F_, source_history(i));
    // A later stage that starts before this one is fully placed: the value the time loop gives there.
    if (t_next <= ts_) return 0.0;
    if (t_next < te_) return S * degree_during_ramp(store_, w_, in_, t_next, ts_, te_) * ramp_share(t_next);
    return S * degree_at_next_start(store_, w_, in_, t_next, ts_, te_);
  }

  // The removed source stage's own contribution at time point i.
  double source_history(std::int32_t i) const {
    return ref_.chained ? ref_.frozen : w_.WorkRemovedHistory(i, ref_.column);
  }

  // Cumulative final settlement after this stage, recorded once (a removal once it has rebounded).
  void record_cumulative() {
    if (cumulative_recorded_) return;
    const double prev = s_ == 1 ? 0.0 : w_.WorkCumFinal(s_ - 1);
    double& cum = w_.WorkCumFinal(s_);
    if (st_.g == 0) {
      cum = prev;
    } else if (clay_ && removes_load(st_.g)) {
      if (!rebound_done_) return;
      // Without a loading stage before the removal the source's values are zeros.
      const std::int32_t src = ref_.source;
      const double src_cum = src != 0 ? w_.WorkCumFinal(src) : 0.0;
      const double src_final = src != 0 ? w_.WorkStageFinal(src) : 0.0;
      cum = src_cum - src_final + F_;
    } else if (clay_ || places_load(st_.g)) {
      cum = s_ == 1 ? st_.S : prev + st_.S;
    } else {
      cum = prev;  // sand on removal
    }
    cumulative_recorded_ = true;
  }

  // Degree of consolidation the soil element has reached by the end of stage k, kept for the sub-elements
  // of the element's own layer (the last of them wins).
  void record_stage_degree(std::int32_t k, std::int32_t i) {
    const std::int32_t e = column_.entity;
    const double U = consolidation_ratio(w_.WorkCumFinal(k), w_.CurveAccum(i));
    if (column_.Layer(j_, e) == e) store_.ElementStageDegree(k, e) = U;
  }

  ModelStore& store_;
  Method2State& w_;
  const Column& column_;
  const std::int32_t j_;
  const std::int32_t s_;
  const StageSettlement& st_;
  const bool clay_;
  const double ts_;
  const double te_;
  const Method2DegreeInputs in_;
  std::int32_t r_ = 0;
  std::int32_t L_ = 0;
  RemovalReference ref_;
  double F_ = 0.0;  // frozen value of this removal; 0 until it rebounds
  bool rebound_done_ = false;
  bool cumulative_recorded_ = false;
};

}  // namespace

void consolidate_stage(ModelStore& store, const Column& column, std::int32_t j, std::int32_t s,
                       const StageSettlement& stage, SublayerProgress& progress) {
  StageMarch(store, column, j, s, stage).run(progress);
}

void carry_curves_to_stage_start(ModelStore& store, const Column& column, std::int32_t s) {
  Method2State& w = column.Method2;
  const std::int32_t k0 = store.StageTable(StageRow::Start, s);
  const std::int32_t n = k0 + 1 < store.TimePointCount ? k0 + 1 : store.TimePointCount;
  for (std::int32_t i = 1; i <= n; ++i) {
    w.OutCurve(i) = w.SavedCurve(i);
    if (column.is_element) continue;
    w.OutRatioA(i) = w.SavedRatioA(i);
    w.OutRatioB(i) = w.SavedRatioB(i);
  }
}

}  // namespace consol1d
