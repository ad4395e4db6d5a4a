// Drain factors of a vertical drain (or a compaction pile acting as one): the equivalent diameter De of the
// drain's zone of influence and Barron's factor F with the smear and well-resistance terms, by the
// drain-factor method of the improvement set.
#include "consolidation/shared/drain_factors.hpp"

#include <cmath>

namespace consol1d {

namespace {

constexpr double kPi = 3.141592653589793;

// Barron's ideal-drain factor F(n) = n^2/(n^2 - 1) ln n - (3n^2 - 1)/(4n^2) for the spacing ratio n = De/dw.
double barron_factor(double x) {
  const double x2 = x * x;
  return x2 / (x2 - 1.0) * std::log(x) - (3.0 * x2 - 1.0) / (4.0 * x2);
}

// Everything but De that one drain record is built from.
struct DrainData {
  std::int32_t d;  // drain-factor method 1..4
  bool well;       // smear/well flag 1 or 3: well resistance
  bool smear;      // flag 2 or 3: smear zone
  double H;        // sublayer thickness
  double l;        // drain length (group thickness, halved for one-face drainage)
  double kh;       // horizontal permeability of the group
  double dw;       // drain diameter
  double kw;       // drain permeability
  double ds;       // smear-zone diameter
  double khks;     // kh / ks of the smear zone
  double ks;       // permeability of the smear zone
};

// The values of a record the report record repeats.
struct DrainSummary {
  double n = 0.0;   // De / dw
  double ne = 0.0;  // spacing ratio with the smear zone folded in (method 4)
  double Fn = 0.0;  // F(n)
};

// Fills slots 1..9 of one record (a plain record or one zone column) for equivalent diameter De.
template <typename Slot>
DrainSummary fill_record(const DrainData& a, double De, Slot slot) {
  DrainSummary r;
  r.n = De / a.dw;
  r.ne = r.n;
  r.Fn = barron_factor(r.n);
  slot(DrainSlot::Thickness) = a.H;
  switch (a.d) {
    case 1:
      slot(DrainSlot::M1De) = De;
      slot(DrainSlot::M1F) = r.Fn;
      break;
    case 2: {
      // Drain length measured to the middle of the drained thickness; F(n) by its large-n form from n = 20.
      const double z = a.l / 2.0;
      const double fn = r.n < 20.0 ? r.Fn : std::log(r.n) - 0.75;
      const double fs = a.smear ? (a.kh / a.ks - 1.0) * std::log(a.ds / a.dw) : 0.0;
      const double qw = a.kw * kPi * (a.dw * a.dw) / 4.0;
      const double fr = a.well ? kPi * z * (2.0 * a.l - z) * a.kh / qw : 0.0;
      slot(DrainSlot::M2Depth) = z;
      slot(DrainSlot::M2Length) = a.l;
      slot(DrainSlot::M2Kh) = a.kh;
      slot(DrainSlot::M2De) = De;
      slot(DrainSlot::M2Fn) = fn;
      slot(DrainSlot::M2Smear) = fs;
      slot(DrainSlot::M2Well) = fr;
      slot(DrainSlot::M2F) = a.well && a.smear ? fn + fs + fr : a.well ? fn + fr : a.smear ? fn + fs : fn;
      break;
    }
    case 3: {
      // The well-resistance term always enters the total; the well slot alone follows the flag.
      const double L = 32.0 / (kPi * kPi) * (a.kh / a.kw) * ((a.l / a.dw) * (a.l / a.dw));
      slot(DrainSlot::M3Length) = a.l;
      slot(DrainSlot::M3De) = De;
      slot(DrainSlot::M3Fn) = r.Fn;
      slot(DrainSlot::M3Kh) = a.kh;
      slot(DrainSlot::M3Well) = a.well ? L : 0.0;
      slot(DrainSlot::M3F) = r.Fn + 0.8 * L;
      break;
    }
    case 4: {
      // The smear zone enters through an equivalent spacing ratio ne = n (ds/dw)^(kh/ks - 1).
      const double L = a.well ? 32.0 / (kPi * kPi) * (a.kh / a.kw) * ((a.l / a.dw) * (a.l / a.dw)) : 0.0;
      if (a.smear) r.ne = r.n * std::pow(a.ds / a.dw, a.khks - 1.0);
      const double fne = a.smear ? barron_factor(r.ne) : 0.0;
      slot(DrainSlot::M4Length) = a.l;
      slot(DrainSlot::M4De) = De;
      slot(DrainSlot::M4Kh) = a.kh;
      slot(DrainSlot::M4Fne) = fne;
      slot(DrainSlot::M4Well) = L;
      slot(DrainSlot::M4F) = a.well && a.smear ? 0.8 * L + fne : a.well ? 0.8 * L : a.smear ? fne : r.Fn;
      break;
    }
    default:
      break;
  }
  return r;
}

// Equivalent diameter of a zone of composite ground with spacing s. Unlike the plain drain, whose pattern
// other than 1 counts as triangular, a zone takes the rule for patterns 1 and 2 only: another pattern gives
// no zone geometry of its own, so the zone keeps the diameter De of the zone before it.
double zone_diameter(double pattern, double s, double De) {
  if (pattern == 1.0 || pattern == 2.0) return equivalent_diameter(pattern, s);
  return De;
}

// Report record: De, dw, the spacing ratio and the factors the method uses.
void fill_report(const DrainData& a, const Array<double, 1>& p, double De, const DrainSummary& r,
                 Array<double, 1>& report) {
  using R = DrainReportSlot;
  report(R::De) = De;
  report(R::Dw) = a.dw;
  report(R::SpacingRatio) = a.d == 4 ? r.ne : r.n;
  switch (a.d) {
    case 1:
      report(R::Fn) = r.Fn;
      break;
    case 2:
      report(R::Fn) = p(DrainSlot::M2Fn);
      report(R::Smear) = p(DrainSlot::M2Smear);
      report(R::Well) = p(DrainSlot::M2Well);
      report(R::Total) = p(DrainSlot::M2F);
      break;
    case 3:
      report(R::Fn) = r.Fn;
      report(R::Smear) = 0.0;
      report(R::Well) = p(DrainSlot::M3Well);
      report(R::Total) = p(DrainSlot::M3F);
      break;
    case 4:
      report(R::Fn) = a.well || a.smear ? 0.0 : r.Fn;
      report(R::Smear) = p(DrainSlot::M4Fne);
      report(R::Well) = p(DrainSlot::M4Well);
      report(R::Total) = p(DrainSlot::M4F);
      break;
    default:
      break;
  }
}

}  // namespace

void allocate_drain_records(DrainRecords& records) {
  records.DrainParams.allocate(DrainSlot::Count);
  records.DrainParamsZoned.allocate(DrainSlot::Count, 3);
  records.DrainReport.allocate(DrainReportSlot::Count);
}

void compute_drain_factors(const ModelStore& store, const Column& column, std::int32_t j, std::int32_t m,
                           std::int32_t imp, DrainRecords& records) {
  const R2& it = store.ImprovementTable;
  const CoefficientSet& coef = column.Coef;
  const std::int32_t d = static_cast<std::int32_t>(it(ImprovementRow::DrainMethod, imp));
  // Smear/well flag: 1 well resistance, 2 smear, 3 both; any other value counts as 0 (neither).
  const std::int32_t f = static_cast<std::int32_t>(it(ImprovementRow::SmearWell, imp));
  const DrainData a{d,
                    f == 1 || f == 3,
                    f == 2 || f == 3,
                    coef.SublayerThickness(j),
                    coef.GroupDrainThickness(j),
                    coef.GroupKh(j),
                    it(ImprovementRow::Diameter, imp),
                    it(ImprovementRow::Kw, imp),
                    it(ImprovementRow::SmearDiameter, imp),
                    it(ImprovementRow::KhKsRatio, imp),
                    store.MaterialTable(MaterialRow::Kh, m) / it(ImprovementRow::KhKsRatio, imp)};
  const double s = it(ImprovementRow::Spacing, imp);
  const double De = equivalent_diameter(it(ImprovementRow::Pattern, imp), s);
  // A method outside 1..4 has no drain record of its own and reports nothing.
  Array<double, 1>& p = records.DrainParams;
  if (d >= 1 && d <= 4) {
    const DrainSummary r = fill_record(a, De, [&p](int i) -> double& { return p(i); });
    fill_report(a, p, De, r, records.DrainReport);
  }

  // Composite ground: zone 1 is the plain drain; zone 2 has the second spacing s2, zone 3 the mean spacing
  // sqrt(s s2). The last slot of each zone is its weight, the square of its half spacing. The weights are set
  // whatever the method, so the zoned mean of a set without a drain-factor method (each zone then
  // consolidating vertically) stays a weighted mean instead of 0/0.
  if (store.CalcOption(CalcOpt::CompositeGround) != 1) return;
  Array<double, 2>& z = records.DrainParamsZoned;
  for (int i = 1; i <= DrainSlot::Count; ++i) z(i, 1) = p(i);
  const double s2 = store.ImprovementExtraC(imp);
  const double s3 = std::sqrt(s * s2);
  const double De2 = zone_diameter(it(ImprovementRow::Pattern, imp), s2, De);
  const double De3 = zone_diameter(it(ImprovementRow::Pattern, imp), s3, De2);
  fill_record(a, De2, [&z](int i) -> double& { return z(i, 2); });
  fill_record(a, De3, [&z](int i) -> double& { return z(i, 3); });
  z(DrainSlot::ZoneWeight, 1) = (s / 2.0) * (s / 2.0);
  z(DrainSlot::ZoneWeight, 2) = (s2 / 2.0) * (s2 / 2.0);
  z(DrainSlot::ZoneWeight, 3) = (s3 / 2.0) * (s3 / 2.0);
}

}  // namespace consol1d
