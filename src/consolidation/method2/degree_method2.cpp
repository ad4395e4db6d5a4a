#include "consolidation/method2/degree_method2.hpp"

#include <cmath>

#include "consolidation/shared/degree_blocks.hpp"
#include "consolidation/shared/ratio.hpp"

namespace consol1d {

namespace {

// Degree of one drain zone with equivalent diameter De and drain factor F; the vertical part counts only
// when radial and vertical drainage are combined.
double drain_zone_degree(const ModelStore& store, double tau, double ch, double De, double F, double Uv) {
  const double Th = tau * ch / (De * De);
  const double Uh = radial_degree(Th, F);
  if (store.CalcOption(CalcOpt::CombineDegrees) == 2) return 1.0 - (1.0 - Uh) * (1.0 - Uv);
  return Uh;
}

}  // namespace

double degree_at_effective_time(const ModelStore& store, const Method2DegreeInputs& in, double tau,
                                std::int32_t& drain_type) {
  drain_type = in.imp == 0 ? 0 : static_cast<std::int32_t>(store.ImprovementTable(ImprovementRow::DrainMethod, in.imp));
  const double Tv = tau * in.cv / (in.Hd * in.Hd);
  const double Uv = vertical_degree(Tv);
  if (drain_type == 0) return Uv;

  double De = 0.0;
  double F = 0.0;
  // A drain calculation type without De and F (outside 1..4) acts as no drain: vertical drainage only.
  if (store.CalcOption(CalcOpt::CompositeGround) != 1) {
    // Plain drain data (composite-ground mode off; any value but 1 counts as off).
    if (!drain_diameter_and_factor(in.drain.DrainParams, drain_type, De, F)) return Uv;
    return drain_zone_degree(store, tau, in.ch, De, F, Uv);
  }
  const auto kind = static_cast<std::int32_t>(store.ImprovementTable(ImprovementRow::Kind, in.imp));
  if (kind != kZonedDrainKind) {
    if (!drain_diameter_and_factor(in.drain.DrainParamsZoned, 1, drain_type, De, F)) return Uv;
    return drain_zone_degree(store, tau, in.ch, De, F, Uv);
  }
  // Zoned drains: three zones weighted by their areas, the third zone counting twice.
  double U[4] = {0.0, 0.0, 0.0, 0.0};
  for (std::int32_t k = 1; k <= 3; ++k) {
    if (!drain_diameter_and_factor(in.drain.DrainParamsZoned, k, drain_type, De, F)) return Uv;
    U[k] = drain_zone_degree(store, tau, in.ch, De, F, Uv);
  }
  return zoned_drain_mean(in.drain.DrainParamsZoned, U);
}

double degree_during_ramp(const ModelStore& store, Method2State& state, const Method2DegreeInputs& in, double t,
                          double ts, double /*te*/) {
  return degree_at_effective_time(store, in, (t - ts) * 0.5, state.DrainTypeRamp);
}

double degree_after_ramp(const ModelStore& store, Method2State& state, const Method2DegreeInputs& in, double t,
                         double ts, double te) {
  return degree_at_effective_time(store, in, t - (ts + te) * 0.5, state.DrainTypeAfter);
}

double degree_at_next_start(const ModelStore& store, Method2State& state, const Method2DegreeInputs& in, double t,
                            double ts, double te) {
  return degree_at_effective_time(store, in, t - (ts + te) * 0.5, state.DrainTypeNext);
}

double rebound_frozen_value(const ModelStore& store, const Column& column, std::int32_t j, std::int32_t s, double Sref,
                            double Scur, std::int32_t r) {
  const std::int32_t e = column.entity;
  // The swelling follows the base material of the sublayer, whatever the stage has placed there.
  const std::int32_t m = column.Material(j, e);
  const auto M = static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SettlementMethod, m));
  const double H = column.thickness(j) - Scur;
  // Void ratio before the removal: at the end of the previous stage; a removal in the first stage
  // starts from the void ratio at the start of that stage.
  const double e_before = s >= 2 ? column.VoidRatioAtEnd(s - 1, j, e) : column.VoidRatioAtStart(1, j, e);
  double R = 0.0;  // a method without a swelling rule rebounds nothing
  if (M == 1) {
    const double Cs = store.MaterialTable(MaterialRow::Cs, m);
    const double p = column.StartStress(s, j, e);
    const double pe = p + column.StressIncrement(s, j, e);
    R = Cs * H / (e_before + 1.0) * log10_stress_ratio(p, pe);
  } else if (M == 2) {
    const double e_now = column.VoidRatioAtEnd(s, j, e);
    R = (e_now - e_before) / (e_before + 1.0) * H;
  }
  if (!column.is_element && r >= 2) R = R * 0.5;
  return Sref - R;
}

}  // namespace consol1d
