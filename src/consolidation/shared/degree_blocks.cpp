#include "consolidation/shared/degree_blocks.hpp"

#include <cmath>

namespace consol1d {

namespace {
constexpr double kPi = 3.141592653589793;

// Slots of De and F in a drain record, by drain-factor method.
bool drain_slots(std::int32_t d, int& de_slot, int& f_slot) {
  switch (d) {
    case 1:
      de_slot = DrainSlot::M1De;
      f_slot = DrainSlot::M1F;
      return true;
    case 2:
      de_slot = DrainSlot::M2De;
      f_slot = DrainSlot::M2F;
      return true;
    case 3:
    case 4:  // the two methods keep De and F in the same slots
      static_assert(DrainSlot::M3De == DrainSlot::M4De && DrainSlot::M3F == DrainSlot::M4F);
      de_slot = DrainSlot::M3De;
      f_slot = DrainSlot::M3F;
      return true;
    default:
      return false;
  }
}
}  // namespace

double vertical_degree(double T) {
  // Before the stage's reference time (T < 0), or 0/0 with a drainage length of 0 at time 0, nothing has
  // consolidated yet.
  if (T < 0.0 || std::isnan(T)) return 0.0;
  double u = std::sqrt(4.0 * T / kPi);
  if (u > 0.53) u = 1.0 - std::pow(10.0, (1.781 - T) / 0.933) / 100.0;
  return u;
}

double radial_degree(double Th, double F) { return 1.0 - std::exp(-8.0 * Th / F); }

bool drain_diameter_and_factor(const Array<double, 1>& record, std::int32_t d, double& De, double& F) {
  int a = 0, b = 0;
  if (!drain_slots(d, a, b)) return false;
  De = record(a);
  F = record(b);
  return true;
}

bool drain_diameter_and_factor(const Array<double, 2>& zoned, std::int32_t zone, std::int32_t d, double& De,
                               double& F) {
  int a = 0, b = 0;
  if (!drain_slots(d, a, b)) return false;
  De = zoned(a, zone);
  F = zoned(b, zone);
  return true;
}

double zoned_drain_mean(const Array<double, 2>& zoned, const double (&U)[4]) {
  const double w1 = zoned(DrainSlot::ZoneWeight, 1);
  const double w2 = zoned(DrainSlot::ZoneWeight, 2);
  const double w3 = zoned(DrainSlot::ZoneWeight, 3);
  return (U[1] * w1 + U[2] * w2 + 2.0 * U[3] * w3) / (w1 + w2 + 2.0 * w3);
}

}  // namespace consol1d
