// The reading sequence: head and sections 1 to 11 in file order, with the derived set-up run where
// its data is complete, the input check for a model without calculation points, and the conversion
// of time rates to the units the analysis works in.
#include "input/input_reader.hpp"

#include <array>
#include <stdexcept>
#include <string>

#include "geometry/geometry.hpp"
#include "input/input_sections.hpp"
#include "input/stage_materials.hpp"

namespace consol1d {

namespace {

constexpr std::int32_t kTimeKind = 3;
constexpr std::int32_t kSecondCode = 1;
constexpr std::int32_t kDayCode = 4;

void console_line(std::ostream& console, std::string_view text) { console << ' ' << text << '\n'; }

// Rates read per input time unit become rates per day (set C curves) and per second (material
// rows 16 and 17, improvement row 7), the units the consolidation formulas use.
void convert_time_units(ModelStore& s) {
  const double toDay = time_unit_factor(kTimeKind, s.TimeUnitCode, kDayCode);
  const double toSecond = time_unit_factor(kTimeKind, s.TimeUnitCode, kSecondCode);
  for (std::int32_t c = 1; c <= s.CurveCountC; ++c) {
    for (std::int32_t j = 1; j <= s.CurveLenC(c); ++j) s.CurveC(2, j, c) = s.CurveC(2, j, c) / toDay;
  }
  for (std::int32_t m = 1; m <= s.MaterialCount; ++m) {
    s.MaterialTable(MaterialRow::Rate, m) = s.MaterialTable(MaterialRow::Rate, m) / toSecond;
    s.MaterialTable(MaterialRow::Kh, m) = s.MaterialTable(MaterialRow::Kh, m) / toSecond;
  }
  for (std::int32_t i = 1; i <= s.ImprovementCount; ++i) {
    s.ImprovementTable(ImprovementRow::Kw, i) = s.ImprovementTable(ImprovementRow::Kw, i) / toSecond;
  }
}

// Sublayers, stage materials and boundary chains need sections 1 to 6 complete.
void run_derived_setup(ModelStore& s) {
  build_sublayers(s);
  write_scratch_files(s);
  build_embankment_chains(s);
  build_layer_chains(s);
}

}  // namespace

ReadOutcome read_input(ModelStore& store, RecordReader& in, std::ostream& console) {
  read_head(store, in);
  read_nodes(store, in);
  read_embankments(store, in);
  // A model without calculation points has nothing to compute: report it and stop the run.
  if (store.CalcPointCount == 0) {
    input_check(store, console);
    return ReadOutcome::InputCheckFailed;
  }
  read_points_layers_edges(store, in);
  read_surface_loads(store, in);
  read_stages(store, in);
  read_materials(store, in);
  read_improvements(store, in);

  read_section_tag(store, in, "7.1");
  run_derived_setup(store);
  read_curves(store, in);

  read_options(store, in);
  read_water_table(store, in);

  read_section_tag(store, in, "10.1");
  interpolate_water_levels(store);
  read_constants(store, in);

  read_end(store, in);
  convert_time_units(store);
  return ReadOutcome::Completed;
}

void input_check(const ModelStore& store, std::ostream& console) {
  console_line(console, "????????????????? INPUT ERROR");
  if (store.EmbankmentCount == 0) console_line(console, "There Should Be More Than One Embankment");
  // The check runs only for a model without calculation points, so this line always shows.
  console_line(console, "There Should Be More Than One Calculation Point");
  if (store.LayerCount == 0) console_line(console, "There Should Be More Than One Soil Layer");
}

double time_unit_factor(std::int32_t kind, std::int32_t unitCode, std::int32_t targetCode) {
  // Seconds in a second, minute, hour, day and year of 365 days.
  constexpr std::array<double, 5> kSeconds = {1.0, 60.0, 3600.0, 86400.0, 31536000.0};
  if (kind != kTimeKind) return 1.0;  // only time quantities are converted
  if (unitCode < 1 || unitCode > 5 || targetCode < 1 || targetCode > 5) {
    throw std::invalid_argument("time unit code " + std::to_string(unitCode) + " or " + std::to_string(targetCode) +
                                " is not 1 to 5");
  }
  return kSeconds[static_cast<std::size_t>(unitCode - 1)] / kSeconds[static_cast<std::size_t>(targetCode - 1)];
}

}  // namespace consol1d
