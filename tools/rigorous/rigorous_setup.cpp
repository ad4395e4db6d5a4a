// Every call into the solver's internals that the rigorous check makes is in this file: reading the input
// into a model store, the load distribution and compressibility tables, the coefficient helper (called in the
// run's order so that the cv and ch it carries from column to column come out as in the run), the stage
// materials and the drain factors.
#include "rigorous_setup.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "consolidation/method1/method1_steps.hpp"
#include "consolidation/shared/coefficients.hpp"
#include "consolidation/shared/column.hpp"
#include "consolidation/shared/compressibility.hpp"
#include "consolidation/shared/degree_blocks.hpp"
#include "consolidation/shared/drain_factors.hpp"
#include "input/input_reader.hpp"
#include "input/record_reader.hpp"
#include "loads/load_distribution.hpp"
#include "output/result_file.hpp"
#include "store/errors.hpp"
#include "store/model_store.hpp"
#include "store/table_rows.hpp"

namespace consol1d::rigorous {

namespace {

// The caller builds `what` before the call, so its text is put together even when nothing differs;
// the first difference throws and ends the set-up.
void mismatch_if(bool differs, const std::string& what) {
  if (differs) throw ModelMismatch("the result file was not written for this input file: " + what);
}

// The tolerance is relative above 1 and absolute below it: 1000 and 1000.0000005 match (difference
// 5e-7, limit 1e-6), as do 0 and 5e-10. A NaN on either side fails the comparison and so counts as
// a difference.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)}); }

// The initial stresses of the file must be those the loads give (checked after the load distribution).
void check_initial_stresses(const ModelStore& store, const ResultFile& f) {
  // The file is addressed by the row that point_row gives, the store by sublayer first and point
  // second. The loop bounds come from the store, which is sound only once check_match has found
  // the same counts in the file.
  for (std::int32_t p = 1; p <= store.CalcPointCount; ++p)
    for (std::int32_t j = 1; j <= store.SublayerCount(p); ++j)
      mismatch_if(
          !near(f.PointResults.InitialStress(f.Model.point_row(p, j)), store.InitialStress(j, p)),
          "calculation point " + std::to_string(p) + ", sublayer " + std::to_string(j) + " has another initial stress");
}

// The counts, ids, stage table and sublayer geometry of the file must be the input's.
void check_match(const ModelStore& store, const ResultFile& f, bool elements) {
  // The counts are compared before anything else because the loops below run to the input's counts
  // while indexing the file's tables too.
  const ResultModel& m = f.Model;
  mismatch_if(m.StageCount != store.StageCount, "stages " + std::to_string(m.StageCount) + " in the file, " +
                                                    std::to_string(store.StageCount) + " in the input");
  mismatch_if(m.CalcPointCount != store.CalcPointCount, "calculation points " + std::to_string(m.CalcPointCount) +
                                                            " in the file, " + std::to_string(store.CalcPointCount) +
                                                            " in the input");
  mismatch_if(m.LayerCount != store.LayerCount, "soil layers " + std::to_string(m.LayerCount) + " in the file, " +
                                                    std::to_string(store.LayerCount) + " in the input");
  mismatch_if(m.TimePointCount != store.TimePointCount, "time points " + std::to_string(m.TimePointCount) +
                                                            " in the file, " + std::to_string(store.TimePointCount) +
                                                            " for the input's analysis duration");
  for (std::int32_t s = 1; s <= store.StageCount; ++s) {
    mismatch_if(m.StageId(s) != store.StageId(s), "stage " + std::to_string(s) + " has another id");
    // Stage times must agree exactly, unlike the elevations below, which go through near().
    for (std::int32_t k = 1; k <= StageRow::Count; ++k)
      mismatch_if(m.StageTable(k, s) != store.StageTable(k, s), "stage " + std::to_string(s) + " has other times");
  }
  for (std::int32_t p = 1; p <= store.CalcPointCount; ++p) {
    const std::string at = "calculation point " + std::to_string(p);
    mismatch_if(m.CalcPointId(p) != store.CalcPointId(p), at + " has another id");
    // This has to pass before the sublayer loop, which asks the file for rows up to the store's
    // number of sublayers.
    mismatch_if(m.SublayerCount(p) != store.SublayerCount(p), at + " has another number of sublayers");
    for (std::int32_t j = 1; j <= store.SublayerCount(p); ++j)
      for (std::int32_t k = 1; k <= 2; ++k)
        mismatch_if(!near(m.SublayerElevation(k, m.point_row(p, j)), store.SublayerElevation(k, j, p)),
                    at + ", sublayer " + std::to_string(j) + " lies elsewhere");
  }
  if (!elements) return;
  for (std::int32_t l = 1; l <= store.LayerCount; ++l) {
    const std::string at = "soil element " + std::to_string(l);
    mismatch_if(m.LayerId(l) != store.LayerId(l), at + " has another id");
    mismatch_if(m.ElementSublayerCount(l) != store.ElementSublayerCount(l), at + " has another number of sublayers");
    for (std::int32_t j = 1; j <= store.ElementSublayerCount(l); ++j)
      for (std::int32_t k = 1; k <= 2; ++k)
        mismatch_if(!near(m.ElementSublayerElevation(k, m.element_row(l, j)), store.ElementSublayerElevation(k, j, l)),
                    at + ", sublayer " + std::to_string(j) + " lies elsewhere");
  }
}

// Records column `entity` (its coefficient set just computed by the helper) into a rigorous column.
ColumnSetup record_column(ModelStore& store, const Column& column, const ResultFile& f,
                          const std::vector<StagePeriod>& periods) {
  const std::int32_t e = column.entity, S = store.StageCount, n = column.sublayers();
  const std::int32_t T = f.Model.TimePointCount;
  ColumnSetup out;
  out.element = column.is_element;
  out.number = e;
  out.id = column.is_element ? store.LayerId(e) : store.CalcPointId(e);
  // There must be one period per stage: solve_run uses the same index for these periods and for
  // the stage entries of each sublayer.
  out.model.stages = periods;
  out.model.days = T;
  out.solver_curve.assign(static_cast<std::size_t>(T), 0.0);
  const auto row = [&](std::int32_t j) {
    return column.is_element ? f.Model.element_row(e, j) : f.Model.point_row(e, j);
  };
  // Point curves are read at the last stage S, while element curves have no stage index.
  const auto file_curve = [&](std::int32_t i, std::int64_t r) {
    return column.is_element ? f.ElementCurves(i, 1, r) : f.PointCurves(i, 1, S, r);
  };
  // Returning 0 before the first stage lets the increment of stage 1 be formed like the others:
  // cumulative values of 0.10 and 0.25 give 0.10 - 0 = 0.10 and 0.25 - 0.10 = 0.15.
  const auto cum_final = [&](std::int32_t s, std::int64_t r) {
    if (s < 1) return 0.0;
    return column.is_element ? f.ElementResults.ElementCumFinalSettlementByStage(s, r)
                             : f.PointResults.CumFinalSettlementByStage(s, r);
  };

  // One record set serves all sublayers and stages of the column; it has to be allocated before
  // compute_drain_factors fills it.
  DrainRecords drain;
  allocate_drain_records(drain);
  std::int32_t unusable_drains = 0;
  const CoefficientSet& coef = column.Coef;
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int64_t r = row(j);
    Sublayer sub;
    sub.thickness = column.thickness(j);
    // Starts true and can only be turned off in the stage loop, so a single stage without
    // consolidating clay takes the sublayer out of the flow for the whole history. With three
    // stages and sand in the second, solve_column uses its fixed curve on all days.
    sub.consolidates = S > 0;
    const std::int32_t imp = column.Improvement(j, e);
    for (std::int32_t s = 1; s <= S; ++s) {
      SublayerStage st;
      const std::int32_t m = stage_material(store, column, j, s);
      // Material 0 means no soil in this stage; testing it first keeps 0 from being used as a
      // column of the material table.
      const bool clay = m != 0 && static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SoilType, m)) == kClay;
      sub.consolidates = sub.consolidates && clay && consolidates(store, m);
      // Stage increments are differences of cumulative stress: 20, 50 and 30 give loads of 20, 30
      // and -20, the last one a removal.
      st.load = column.CumStress(s, j, e) - (s > 1 ? column.CumStress(s - 1, j, e) : 0.0);
      st.settlement = cum_final(s, r) - cum_final(s - 1, r);
      if (clay) {
        st.drainage_code = static_cast<int>(store.MaterialTable(MaterialRow::Drainage, m));
        // The sublayer's own coefficient; where its material has none, the group's (carried) value.
        const double own = column.StageCurveCoef(s, j, e);
        st.cv = own != 0.0 ? own : coef.CoefVertical(j, s);
        // With a coefficient of its own and an improvement, ch is cv divided by the ratio: 0.002
        // at a ratio of 0.5 gives 0.004. Without an improvement ch is the group's radial value
        // even where cv is the sublayer's own; testing `imp` also keeps the table from being read
        // at 0.
        st.ch = own != 0.0 && imp != 0 ? own / store.ImprovementTable(ImprovementRow::CvChRatio, imp)
                                       : coef.CoefRadial(j, s);
        const auto d =
            imp != 0 ? static_cast<std::int32_t>(store.ImprovementTable(ImprovementRow::DrainMethod, imp)) : 0;
        if (imp != 0 && d >= 1 && d <= 4) {
          drain.DrainReport.fill(0.0);
          compute_drain_factors(store, column, j, m, imp, drain);
          double De = 0.0, F = 0.0;
          // De and F are taken over only as a pair and only when finite. Otherwise both stay 0,
          // which solve_run reads as no radial sink, and the pair is counted for the note below.
          if (drain_diameter_and_factor(drain.DrainParams, d, De, F) && std::isfinite(De) && std::isfinite(F)) {
            st.De = De;
            st.F = F;
          } else {
            ++unusable_drains;
          }
        }
      }
      // An entry is added for stages without clay too, so that position s - 1 belongs to stage s
      // throughout.
      sub.stage.push_back(st);
    }
    sub.fixed_curve.resize(static_cast<std::size_t>(T));
    for (std::int32_t i = 1; i <= T; ++i) {
      // File days are 1-based and the vectors 0-based. The curve is stored for consolidating
      // sublayers as well, though solve_column skips it for those with a positive thickness; the
      // solver's total sums all sublayers.
      const double v = file_curve(i, r);
      sub.fixed_curve[static_cast<std::size_t>(i - 1)] = v;
      out.solver_curve[static_cast<std::size_t>(i - 1)] += v;
    }
    out.final_settlement += cum_final(S, r);
    out.model.sublayers.push_back(std::move(sub));
  }
  if (unusable_drains > 0) {
    out.notes.push_back("the drain factor is not finite in " + std::to_string(unusable_drains) +
                        " (sublayer, stage) pairs (a permeability of 0?): the rigorous model has no drains there");
  }
  return out;
}

}  // namespace

// The console stream sits beside the store because the store holds a pointer to it; both live on
// the heap for as long as the InputModel does.
struct InputModel::Store {
  ModelStore store;
  std::ostringstream console;
};

InputModel::InputModel(const std::string& path) : store_(std::make_unique<Store>()), path_(path) {
  ModelStore& s = store_->store;
  s.Console = &store_->console;
  s.TimeStep = 1.0;
  // Both kinds of reader error are rethrown as InputProblem, so a caller has one type to catch for
  // an unusable input.
  try {
    RecordReader in = RecordReader::open_file(path);
    if (read_input(s, in, store_->console) == ReadOutcome::InputCheckFailed)
      throw InputProblem(path + ": the model has no calculation points");
  } catch (const InputReadError& e) {
    throw InputProblem(std::string("input read error: ") + e.what());
  } catch (const InputError& e) {
    throw InputProblem(std::string("input error: ") + e.what());
  }
  if (s.MethodSwitch != 1 && s.MethodSwitch != 2)
    throw InputProblem(path + ": the model's consolidation method is " + std::to_string(s.MethodSwitch) +
                       ", so the solver computes no curves to check");
}

// Defaulted here, where Store is a complete type, because the unique_ptr must be able to delete
// it.
InputModel::~InputModel() = default;

std::string InputModel::result_name() const { return result_file_name(store_->store); }

// Checks the file against the input first, then runs the solver's preparation steps on the store
// and records the columns, points before elements. These steps work on the store itself, which is
// why a second call would not start from the state the reader left.
std::vector<ColumnSetup> InputModel::set_up_columns(const ResultFile& result, bool elements,
                                                    const std::vector<StagePeriod>& periods) {
  ModelStore& s = store_->store;
  if (!result.Complete) throw ModelMismatch("the result file is incomplete: " + result.Problem);
  check_match(s, result, elements);
  if (!result.Layout.Blocks.PointCurves || !result.Layout.Blocks.PointResults)
    throw ModelMismatch("the result file holds no calculation-point curves (point analysis off in the run)");
  if (elements && (!result.Layout.Blocks.ElementCurves || !result.Layout.Blocks.ElementResults))
    throw ModelMismatch("the result file holds no soil-element curves (element analysis off in the run)");

  distribute_point_loads(s);
  // Possible only now, since the stresses compared here come from the load distribution just made.
  check_initial_stresses(s, result);
  build_removal_list(s);
  prepare_point_compressibility(s);
  std::vector<ColumnSetup> out;

  // With stage targets the run passes over the points once per stage, and the coefficient helper's carried
  // cv and ch run on through every pass: the final pass's columns are the ones in the file.
  double targets = 0.0;
  for (std::int32_t k = 1; k <= s.StageCount; ++k) targets += s.StageTargetDegree(k);
  // Targets of 0, 80 and 0 over three stages sum to 80 and give three passes; a sum below 1 gives
  // one. The lower bound of 1 keeps a pass even with no stages.
  const std::int32_t passes = targets < 1.0 ? 1 : std::max(1, s.StageCount);
  for (std::int32_t pass = 1; pass <= passes; ++pass) {
    for (std::int32_t p = 1; p <= s.CalcPointCount; ++p) {
      const Column column = point_column(s, p);
      // Needed in the earlier passes too, although their columns are dropped: leaving them out
      // would change the cv and ch carried into the last pass.
      compute_coefficients(s, column);
      if (pass == passes) out.push_back(record_column(s, column, result, periods));
      // Must come after record_column, which still reads the coefficient set.
      release_coefficients(column.Coef);
    }
  }
  // Elements come after the last point pass and take a single pass, whatever the stage targets;
  // their loads and compressibility are prepared first, as for the points.
  if (elements) {
    distribute_element_loads(s);
    prepare_element_compressibility(s);
    for (std::int32_t l = 1; l <= s.LayerCount; ++l) {
      const Column column = element_column(s, l);
      compute_coefficients(s, column);
      out.push_back(record_column(s, column, result, periods));
      release_coefficients(column.Coef);
    }
  }
  return out;
}

}  // namespace consol1d::rigorous
