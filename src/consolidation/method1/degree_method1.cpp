#include "consolidation/method1/degree_method1.hpp"

#include <cmath>
#include <cstdlib>

#include "consolidation/shared/degree_blocks.hpp"
#include "consolidation/shared/ratio.hpp"

namespace consol1d {

namespace {

constexpr double kPi = 3.141592653589793;

double sq(double x) { return x * x; }

bool known_drain_method(std::int32_t d) { return d >= 0 && d <= 4; }

std::int32_t improvement_kind(const ModelStore& store, std::int32_t improvement) {
  return improvement == 0 ? 0 : static_cast<std::int32_t>(store.ImprovementTable(ImprovementRow::Kind, improvement));
}

bool composite_ground(const ModelStore& store) { return store.CalcOption(CalcOpt::CompositeGround) == 1; }

// De and F of a drain record: zone 0 is the plain record, zones 1..3 the columns of composite ground.
bool zone_drain(const Method1Arrays& work, std::int32_t zone, std::int32_t d, double& De, double& F) {
  if (zone == 0) return drain_diameter_and_factor(work.Drain.DrainParams, d, De, F);
  return drain_diameter_and_factor(work.Drain.DrainParamsZoned, zone, d, De, F);
}

enum class Family { Loading, Removal };

// Degree of one drain zone for elapsed time `time` (the time argument plus the zone's equivalent time) and
// the family's shift. Loading stages combine radial and vertical flow when CalcOption(CalcOpt::CombineDegrees) = 2; the
// vertical degree of an undrained sublayer takes no drain shift. Removal stages add their shift in both cases and use
// the radial degree alone where there are drains.
double zone_degree(const ModelStore& store, const Method1Arrays& work, const Method1DegreeInputs& in, Family family,
                   std::int32_t d, std::int32_t zone, double time, double shift) {
  if (d == 0) {
    const double elapsed = family == Family::Loading ? time : time + shift;
    return vertical_degree(elapsed * in.cv / sq(in.Hdr));
  }
  double De = 0.0, F = 0.0;
  zone_drain(work, zone, d, De, F);
  const double Uh = radial_degree((time + shift) * in.ch / sq(De), F);
  if (family == Family::Removal || store.CalcOption(CalcOpt::CombineDegrees) != 2) return Uh;
  const double T = (time + shift) * in.cv / sq(in.Hdr);
  const double Uv = T <= 0.0 ? 0.0 : vertical_degree(T);
  return 1.0 - (1.0 - Uh) * (1.0 - Uv);
}

// Degree for time argument tau (time since the stage's reference point) in plain or composite ground.
// A drain method outside 0..4, or a composite-ground switch other than 0 and 1, consolidates nothing.
double degree(const ModelStore& store, const Method1Arrays& work, const Method1DegreeInputs& in, Family family,
              double tau) {
  const std::int32_t d = drain_method(store, in.improvement);
  if (!known_drain_method(d)) return 0.0;
  const double plainShift = family == Family::Loading ? in.tshift : in.trb;
  if (store.CalcOption(CalcOpt::CompositeGround) == 0)
    return zone_degree(store, work, in, family, d, 0, tau + in.teq, plainShift);
  if (!composite_ground(store)) return 0.0;
  auto zoneShift = [&](std::int32_t z) { return family == Family::Loading ? in.tshift : work.ReboundShiftZoned(z); };
  if (improvement_kind(store, in.improvement) != kZonedDrainKind)
    return zone_degree(store, work, in, family, d, 1, tau + work.EquivTimeZoned(1), zoneShift(1));
  // Zoned drains: the mean of the three zones weighted by their areas, the third zone counted twice.
  double U[4] = {};
  for (std::int32_t z = 1; z <= 3; ++z)
    U[z] = zone_degree(store, work, in, family, d, z, tau + work.EquivTimeZoned(z), zoneShift(z));
  return zoned_drain_mean(work.Drain.DrainParamsZoned, U);
}

// Time at which a stage's own curve reaches degree Ur: the inverse of the vertical degree, with the drain's
// De and ch in place of Hdr and cv where there are drains. A coefficient of 0 consolidates nothing at any
// time, so the curve is entered at its start (0) instead of at an infinite or undefined time.
double time_for_degree(double Ur, double L, double c) {
  if (c == 0.0) return 0.0;
  if (Ur <= 0.53) return sq(L) * kPi * sq(Ur) / (4.0 * c);
  return sq(L) * (1.781 - 0.933 * std::log10(100.0 - 100.0 * Ur)) / c;
}

}  // namespace

std::int32_t drain_method(const ModelStore& store, std::int32_t improvement) {
  return improvement == 0 ? 0
                          : static_cast<std::int32_t>(store.ImprovementTable(ImprovementRow::DrainMethod, improvement));
}

double degree_during_loading(const ModelStore& store, const Method1Arrays& work, const Method1DegreeInputs& in,
                             double t) {
  return degree(store, work, in, Family::Loading, (t - in.ts) / 2.0);
}

double degree_after_loading(const ModelStore& store, const Method1Arrays& work, const Method1DegreeInputs& in,
                            double t) {
  return degree(store, work, in, Family::Loading, t - (in.ts + in.te) / 2.0);
}

double degree_during_removal(const ModelStore& store, const Method1Arrays& work, const Method1DegreeInputs& in,
                             double t) {
  return degree(store, work, in, Family::Removal, (t - in.ts) / 2.0);
}

double degree_after_removal(const ModelStore& store, const Method1Arrays& work, const Method1DegreeInputs& in,
                            double t) {
  return degree(store, work, in, Family::Removal, t - (in.ts + in.te) / 2.0);
}

double equivalent_time(const ModelStore& store, Method1Arrays& work, const Method1DegreeInputs& in, double S,
                       double Sprev) {
  const std::int32_t d = drain_method(store, in.improvement);
  double Ur = 0.9999;
  if (S > 0.0 && Sprev / S < 1.0) Ur = Sprev / S;
  // Time of zone z (0: the plain record); a drain method outside 0..4 gives 0.
  auto zoneTime = [&](std::int32_t zone) {
    if (d == 0) return time_for_degree(Ur, in.Hdr, in.cv);
    double De = 0.0, F = 0.0;
    if (!zone_drain(work, zone, d, De, F)) return 0.0;
    return time_for_degree(Ur, De, in.ch);
  };
  const double teq = zoneTime(0);
  if (composite_ground(store)) {
    if (improvement_kind(store, in.improvement) == kZonedDrainKind) {
      for (std::int32_t z = 1; z <= 3; ++z) work.EquivTimeZoned(z) = zoneTime(z);
    } else {
      work.EquivTimeZoned(1) = teq;
    }
  }
  return teq;
}

namespace {

// Value of a per-stage array at stage s; the stage before the first reads as 0.
double stage_value(const R3& a, std::int32_t s, std::int32_t j, std::int32_t entity) {
  return s < 1 ? 0.0 : a(s, j, entity);
}

}  // namespace

Rebound rebound(const ModelStore& store, const Column& column, Method1Arrays& work, std::int32_t j, std::int32_t s,
                const Method1DegreeInputs& in, double S, double Sprev) {
  const std::int32_t p = column.entity;
  const std::int32_t m = column.Material(j, p);
  const double Hafter = column.thickness(j) - Sprev;
  const double e = stage_value(column.VoidRatioAtEnd, s - 1, j, p);
  // Swelling of the base material from the end of the previous stage; any other method swells nothing.
  double R = 0.0;
  const auto method = static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SettlementMethod, m));
  if (method == 1) {
    const double Cs = store.MaterialTable(MaterialRow::Cs, m);
    const double p0 = column.InitialStress(j, p);
    R = Cs * Hafter / (1.0 + e) *
        log10_stress_ratio(p0 + stage_value(column.CumStress, s - 1, j, p), p0 + column.CumStress(s, j, p));
  } else if (method == 2) {
    R = (column.VoidRatioAtEnd(s, j, p) - e) / (1.0 + e) * Hafter;
  }
  Rebound r;
  r.Srb = Sprev - R;
  r.trb = in.trb;
  if (r.Srb >= S || (S == 0.0 && r.Srb > 0.0)) {
    r.held = true;
    return r;
  }
  // Shift that makes the removal curve of zone z (0: the plain record) start from Srb at ts; 0 for a drain
  // method outside 0..4, whose degree is 0 anyway.
  const std::int32_t d = drain_method(store, in.improvement);
  const double middle = (in.ts + in.te) / 2.0;
  auto zoneShift = [&](std::int32_t zone, double teq) {
    double tau = 0.0;
    if (r.Srb <= 0.0) {
      tau = middle - teq;
    } else {
      const double U = r.Srb / S;
      double De = 0.0, F = 0.0;
      // A coefficient of 0 shifts nothing (its degree is 0 at any time).
      if (d == 0) {
        tau = (in.cv == 0.0 ? 0.0 : sq(U) * kPi * sq(in.Hdr) / (4.0 * in.cv)) + middle - teq;
      } else if (zone_drain(work, zone, d, De, F)) {
        tau = (in.ch == 0.0 ? 0.0 : -sq(De) * F / (8.0 * in.ch) * std::log(1.0 - U)) + middle - teq;
      } else {
        return 0.0;
      }
    }
    return tau - in.ts;
  };
  r.trb = zoneShift(0, in.teq);
  if (composite_ground(store)) {
    if (improvement_kind(store, in.improvement) == kZonedDrainKind) {
      for (std::int32_t z = 1; z <= 3; ++z) work.ReboundShiftZoned(z) = zoneShift(z, work.EquivTimeZoned(z));
      r.trb = work.ReboundShiftZoned(3);
    } else {
      work.ReboundShiftZoned(1) = r.trb;
    }
  }
  return r;
}

void drain_time_shift_search(const ModelStore& store, TimeShiftSearch& q, double dS, double& tshift, std::int32_t& n,
                             bool& continuous) {
  if (n == 0) {
    // First call of a stage: bracket 100 days back (the curve is ahead) or ahead (it lags).
    q.Phase = 0;
    if (dS > 0.0) {
      q.Shift = -100;
      q.Lower = -200;
      q.Upper = 0;
    } else if (dS < 0.0) {
      q.Shift = 100;
      q.Lower = 0;
      q.Upper = 200;
    }
  } else if (q.Phase == 0) {
    // Move the bracket by 100 days while the mismatch keeps its sign, then bisect.
    q.Shift = static_cast<std::int32_t>(tshift);
    if (q.LastMismatch > 0.0 && dS > 0.0) {
      q.Shift -= 100;
      q.Lower -= 100;
      q.Upper -= 100;
    } else if (q.LastMismatch < 0.0 && dS < 0.0) {
      q.Shift += 100;
      q.Lower += 100;
      q.Upper += 100;
    } else {
      q.Phase = 1;
    }
    if (std::abs(q.Shift) >= static_cast<std::int32_t>(0.5 * store.AnalysisDuration)) q.Phase = 1;
  }
  if (q.Phase == 1) {
    if (dS < 0.0) {
      q.Lower = q.Shift;
      q.Shift = (q.Shift + q.Upper) / 2;
      if (std::abs(q.Shift - q.Upper) <= 1) q.Upper += 1;
    } else if (dS > 0.0) {
      q.Upper = q.Shift;
      q.Shift = (q.Shift + q.Lower) / 2;
      if (std::abs(q.Shift - q.Lower) <= 1) q.Lower += 1;
    }
  }
  // Accept the previous shift once the trial moves by 2 days or less with the curve not behind.
  std::int32_t r = q.Shift;
  if (std::abs(q.Shift - q.LastShift) <= 2 && dS >= 0.0 && n > 0) {
    continuous = true;
    r = q.LastShift;
  }
  n += 1;
  if (n > 100) {
    continuous = true;
    tshift = q.LastShift;
  } else {
    tshift = r;
  }
  q.LastShift = q.Shift;
  q.LastMismatch = dS;
}

}  // namespace consol1d
