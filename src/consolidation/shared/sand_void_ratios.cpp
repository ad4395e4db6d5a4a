// Void ratios of sand from its N value: five e-log p curves by density class, interpolated linearly in ln p.
#include "consolidation/shared/sand_void_ratios.hpp"

#include <cmath>

namespace consol1d {

namespace {

constexpr int kPoints = 11;
constexpr double kPressure[kPoints] = {2, 3, 5, 10, 20, 30, 50, 100, 200, 300, 500};
// Rows: N < 4, 4 <= N < 10, 10 <= N < 30, 30 <= N < 50, N >= 50.
constexpr double kVoidRatio[5][kPoints] = {
    {0.967, 0.947, 0.922, 0.889, 0.855, 0.836, 0.811, 0.778, 0.744, 0.725, 0.700},
    {0.780, 0.760, 0.742, 0.714, 0.688, 0.678, 0.662, 0.640, 0.621, 0.611, 0.600},
    {0.586, 0.578, 0.567, 0.554, 0.540, 0.532, 0.521, 0.507, 0.493, 0.485, 0.475},
    {0.490, 0.484, 0.477, 0.467, 0.457, 0.451, 0.443, 0.433, 0.423, 0.417, 0.410},
    {0.395, 0.392, 0.388, 0.383, 0.378, 0.375, 0.372, 0.367, 0.362, 0.359, 0.355},
};

int density_class(double n) {
  if (n < 4.0) return 0;
  if (n < 10.0) return 1;
  if (n < 30.0) return 2;
  if (n < 50.0) return 3;
  return 4;
}

// Void ratio of class c at pressure x. Below the table the loose classes hold a constant (up to 2.5), the
// medium class holds its first value (up to 2) and the dense classes extend the first segment; above 300
// the last segment [300, 500] applies, beyond 500 by extrapolation.
double sand_void_ratio(int c, double x) {
  if (c == 0 && x < 2.5) return 0.956;
  if (c == 1 && x < 2.5) return 0.769;
  if (c == 2 && x < 2.0) return 0.586;
  int k = 0;  // segment [kPressure[k], kPressure[k + 1]): a pressure on a table point belongs to the one above
  while (k < kPoints - 2 && x >= kPressure[k + 1]) ++k;
  const double pa = kPressure[k];
  const double pb = kPressure[k + 1];
  const double ea = kVoidRatio[c][k];
  const double eb = kVoidRatio[c][k + 1];
  return ea - (ea - eb) * (std::log(x) - std::log(pa)) / (std::log(pb) - std::log(pa));
}

}  // namespace

void sand_void_ratios(double n_value, double p0, double dp, double& ea, double& eb) {
  const int c = density_class(n_value);
  ea = sand_void_ratio(c, p0);
  eb = sand_void_ratio(c, p0 + dp);
}

}  // namespace consol1d
