#include "driver/parallel_columns.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "consolidation/method1/method1_solver.hpp"
#include "consolidation/method2/method2_solver.hpp"
#include "consolidation/shared/coefficients.hpp"
#include "consolidation/stages/reduced_stress.hpp"
#include "consolidation/stages/schedule_adjustment.hpp"
#include "consolidation/stages/strength_increase.hpp"
#include "loads/load_distribution.hpp"
#include "output/result_file.hpp"

namespace consol1d {

namespace {

// Marks time-axis entries a column did not write: a NaN with a payload no arithmetic produces.
constexpr std::uint64_t kAxisUnset = 0x7ff80000c0501d00ULL;

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// What flows from one column to the next in the sequential order.
struct Carry {
  double cv = 0.0;
  double ch = 0.0;
  std::vector<double> saved;  // leading values of the saved settlement, ratio-A and ratio-B curves, in turn
};

// What a column solve started from, read of it before writing it, left for the next column, and wrote
// besides its own result columns.
struct Outcome {
  Carry in;
  Carry out;
  bool cv_read = false, ch_read = false, saved_read = false;
  bool cv_set = false, ch_set = false, saved_set = false;
  std::vector<double> time_axis;
  std::string console;
  std::int64_t bytes = 0;
};

// The stage solver of the model's method for column i (none for a method other than 1 and 2).
void solve_stage_column(ModelStore& store, bool elements, std::int32_t i, ColumnWorkspace& w) {
  if (store.MethodSwitch == 1) {
    if (elements) {
      solve_element_method1(store, i, w);
    } else {
      solve_point_method1(store, i, w);
    }
  } else if (store.MethodSwitch == 2) {
    if (elements) {
      solve_element_method2(store, i, w);
    } else {
      solve_point_method2(store, i, w);
    }
  }
}

class ColumnRunner {
 public:
  ColumnRunner(ModelStore& store, ColumnPool& pool, bool elements)
      : store_(store),
        pool_(pool),
        elements_(elements),
        one_worker_(pool.workers() == 1),
        solver_(store.MethodSwitch == 1 || store.MethodSwitch == 2),
        work_(static_cast<std::size_t>(pool.workers()) + 1) {
    for (ColumnWorkspace& w : work_) {
      w.Curves.file_lock = &file_lock_;
      w.DirectCurves = one_worker_;
    }
    nt_ = store.TimePointCount;
    count_ = elements ? store.LayerCount : store.CalcPointCount;
    carried_ = elements ? &store.ElementCoefficients : &store.Coefficients;
    // Only a method-1 soil element reads saved curves it did not write: up to its first stage's start.
    if (elements && store.MethodSwitch == 1 && store.StageCount >= 1)
      saved_length_ = std::clamp<std::int64_t>(std::int64_t{store.StageTable(StageRow::Start, 1)} + 1, 0, nt_);
    carry_.saved.assign(static_cast<std::size_t>(3 * saved_length_), 0.0);
    const Method1Arrays& m1 = store.Method1.Element;
    if (m1.SavedCurve.allocated() && m1.SavedCurve.extent(1) >= saved_length_) read_saved(m1, carry_.saved);
  }

  // Offsets of every column's curves from ResultFilePos on, and the predicted carried pairs.
  void begin_pass() {
    offset_.assign(static_cast<std::size_t>(count_) + 2, 0);
    offset_[1] = store_.ResultFilePos;
    for (std::int32_t i = 1; i <= count_; ++i) offset_[i + 1] = offset_[i] + column_bytes(i);
    carry_.cv = carried_->CarriedCv;
    carry_.ch = carried_->CarriedCh;
    // One worker solves each column after the one before it has been taken over: its carry-in is the true one.
    if (!one_worker_) predict_carried_pairs();
    outcome_.assign(static_cast<std::size_t>(count_) + 1, Outcome{});
  }

  // Solves columns first..last and calls after(i) for each in column order once its result is in place.
  void run(std::int32_t first, std::int32_t last, const std::function<void(std::int32_t)>& after) {
    if (last < first) return;
    if (!warm_) {
      if (solver_) allocate_shared_results();
      warm_ = true;
    }
    pool_.run(
        first, last,
        [&](std::int32_t i, int worker) {
          solve(i, work_[static_cast<std::size_t>(worker)], one_worker_ ? carry_ : predicted(i));
        },
        [&](std::int32_t i) { accept(i, after); });
  }

 private:
  std::int64_t column_bytes(std::int32_t i) const { return column_curve_bytes(store_, elements_, i); }

  // The result arrays every column writes its own part of, allocated before the workers start, so that no
  // solve allocates or changes anything another one uses.
  void allocate_shared_results() {
    allocate_column_results(store_, elements_ ? element_column(store_, 1) : point_column(store_, 1));
  }

  Column column(std::int32_t i, ColumnWorkspace& w) const {
    return elements_ ? element_column(store_, i, w) : point_column(store_, i, w);
  }

  // The carried pair is all the coefficient helper needs besides the model, so running it alone in column
  // order gives each column's carry-in.
  void predict_carried_pairs() {
    predicted_.assign(static_cast<std::size_t>(count_) + 1, Carry{});
    ColumnWorkspace& w = work_.back();
    w.Coef.CarriedCv = carry_.cv;
    w.Coef.CarriedCh = carry_.ch;
    for (std::int32_t i = 1; i <= count_; ++i) {
      Carry& c = predicted_[static_cast<std::size_t>(i)];
      c.cv = store_.PredictCarryIn ? w.Coef.CarriedCv : 0.0;
      c.ch = store_.PredictCarryIn ? w.Coef.CarriedCh : 0.0;
      c.saved.assign(carry_.saved.size(), 0.0);
      compute_coefficients(store_, column(i, w));
      release_coefficients(w.Coef);
    }
  }

  const Carry& predicted(std::int32_t i) const { return predicted_[static_cast<std::size_t>(i)]; }

  void read_saved(const Method1Arrays& m1, std::vector<double>& to) const {
    const std::size_t n = static_cast<std::size_t>(saved_length_);
    for (std::size_t k = 0; k < n; ++k) {
      const auto i = static_cast<std::int64_t>(k) + 1;
      to[k] = m1.SavedCurve(i);
      to[n + k] = m1.SavedRatioA(i);
      to[2 * n + k] = m1.SavedRatioB(i);
    }
  }

  void write_saved(Method1Arrays& m1, const std::vector<double>& from) const {
    for (Array<double, 1>* a : {&m1.SavedCurve, &m1.SavedRatioA, &m1.SavedRatioB})
      if (!a->allocated() || a->extent(1) != nt_) a->allocate(nt_);
    const std::size_t n = static_cast<std::size_t>(saved_length_);
    for (std::size_t k = 0; k < n; ++k) {
      const auto i = static_cast<std::int64_t>(k) + 1;
      m1.SavedCurve(i) = from[k];
      m1.SavedRatioA(i) = from[n + k];
      m1.SavedRatioB(i) = from[2 * n + k];
    }
  }

  // Solves column i with workspace w starting from carry-in `in`, into outcome_[i].
  void solve(std::int32_t i, ColumnWorkspace& w, const Carry& in) {
    Outcome& out = outcome_[static_cast<std::size_t>(i)];
    out = Outcome{};
    out.in = in;
    CoefficientSet& coef = w.Coef;
    coef.CarriedCv = in.cv;
    coef.CarriedCh = in.ch;
    coef.CarriedCvSet = coef.CarriedChSet = coef.CarriedCvReadFirst = coef.CarriedChReadFirst = false;
    Method1Arrays& m1 = w.Method1;
    m1.FullSavedCopies = store_.Method1.Element.FullSavedCopies;
    m1.SavedCurvesSet = m1.SavedCurvesReadFirst = false;
    if (saved_length_ > 0) write_saved(m1, in.saved);
    if (!w.TimeAxis.allocated() || w.TimeAxis.extent(1) != nt_) w.TimeAxis.allocate(nt_);
    w.TimeAxis.fill(std::bit_cast<double>(kAxisUnset));
    const std::int64_t offset = offset_[static_cast<std::size_t>(i)];
    w.Curves.start(offset);
    if (w.DirectCurves) store_.ResultFilePos = offset;
    w.Console.str("");
    w.Console.clear();

    solve_stage_column(store_, elements_, i, w);
    flush_curves(store_, w.Curves);

    out.cv_read = coef.CarriedCvReadFirst;
    out.ch_read = coef.CarriedChReadFirst;
    out.cv_set = coef.CarriedCvSet;
    out.ch_set = coef.CarriedChSet;
    out.out.cv = coef.CarriedCv;
    out.out.ch = coef.CarriedCh;
    out.saved_read = saved_length_ > 0 && m1.SavedCurvesReadFirst;
    out.saved_set = saved_length_ > 0 && m1.SavedCurvesSet;
    if (out.saved_set) {
      out.out.saved.resize(in.saved.size());
      read_saved(m1, out.out.saved);
    }
    out.time_axis.assign(w.TimeAxis.data(), w.TimeAxis.data() + nt_);
    out.console = w.Console.str();
    out.bytes = w.DirectCurves ? store_.ResultFilePos - offset : w.Curves.total;
  }

  // A column that read a carried value differing from the true one is solved again with the true carry-in.
  bool read_other_carry(const Outcome& out) const {
    return (out.cv_read && !same_bits(out.in.cv, carry_.cv)) || (out.ch_read && !same_bits(out.in.ch, carry_.ch)) ||
           (out.saved_read && !same_bits(out.in.saved, carry_.saved));
  }

  void accept(std::int32_t i, const std::function<void(std::int32_t)>& after) {
    Outcome& out = outcome_[static_cast<std::size_t>(i)];
    if (read_other_carry(out)) {
      ++store_.ColumnsSolvedAgain;
      solve(i, work_.back(), carry_);
    }
    if (out.cv_set) carry_.cv = out.out.cv;
    if (out.ch_set) carry_.ch = out.out.ch;
    if (out.saved_set) carry_.saved = out.out.saved;
    carried_->CarriedCv = carry_.cv;
    carried_->CarriedCh = carry_.ch;
    if (out.bytes != column_bytes(i)) {
      throw std::logic_error("curves of " + std::string(elements_ ? "soil element " : "calculation point ") +
                             std::to_string(i) + " took " + std::to_string(out.bytes) + " bytes, the layout has " +
                             std::to_string(column_bytes(i)));
    }
    *store_.Console << out.console;
    if (solver_) merge_time_axis(out.time_axis);
    store_.ResultFilePos = offset_[static_cast<std::size_t>(i)] + out.bytes;
    out = Outcome{};
    // The schedule step reads the control point's curves back from the file the workers write to.
    const std::lock_guard<std::mutex> lock(file_lock_);
    after(i);
  }

  // The store's time axis holds what the last column to write each entry wrote. Every stage solve allocates
  // the axis, also one that writes no entry (a point without a sublayer to march): the schedule step then
  // reads its zeros.
  void merge_time_axis(const std::vector<double>& axis) {
    R1& t = store_.TimeAxis;
    if (!t.allocated()) t.allocate(nt_);
    for (std::int32_t k = 1; k <= nt_; ++k) {
      const double v = axis[static_cast<std::size_t>(k - 1)];
      if (std::bit_cast<std::uint64_t>(v) != kAxisUnset) t(k) = v;
    }
  }

  ModelStore& store_;
  ColumnPool& pool_;
  const bool elements_;
  const bool one_worker_;              // the calling thread solves and takes over each column in turn
  const bool solver_;                  // the method has a stage solver (1 or 2)
  std::vector<ColumnWorkspace> work_;  // one per worker, the last for the calling thread
  std::mutex file_lock_;
  std::int32_t nt_ = 0;
  std::int32_t count_ = 0;
  std::int64_t saved_length_ = 0;
  CoefficientSet* carried_ = nullptr;
  Carry carry_;  // the true carry-in of the next column to accept
  std::vector<Carry> predicted_;
  std::vector<Outcome> outcome_;
  std::vector<std::int64_t> offset_;
  bool warm_ = false;
};

}  // namespace

void distribute_loads_parallel(ModelStore& store, ColumnPool& pool, bool elements) {
  const std::int32_t n = elements ? store.LayerCount : store.CalcPointCount;
  if (elements) {
    allocate_element_stresses(store);
  } else {
    allocate_point_stresses(store);
  }
  const auto evaluate = [&](std::int32_t i, LoadWork* work, R2* layerValue) {
    if (elements) {
      element_loads(store, i, work, layerValue);
    } else {
      point_loads(store, i, work, layerValue);
    }
  };
  if (n < 1) return;
  evaluate(1, nullptr, nullptr);
  LoadWork& truth = store.Loads;
  // PredictCarryIn false starts every column from zeros instead (tests drive the second evaluation that way).
  const std::array<double, 3> predicted =
      store.PredictCarryIn ? std::array<double, 3>{truth.LastUpper.value, truth.LastLower.value, truth.LastWater.value}
                           : std::array<double, 3>{};
  const auto levels = [](LoadWork& w) {
    return std::array<CarriedLevel*, 3>{&w.LastUpper, &w.LastLower, &w.LastWater};
  };

  const auto workers = static_cast<std::size_t>(pool.workers());
  std::vector<LoadWork> work(workers);
  std::vector<R2> layerValue(workers);
  for (R2& v : layerValue) v.allocate(store.StageLayerValue.extent(1), store.StageLayerValue.extent(2));
  std::vector<std::array<CarriedLevel, 3>> seen(static_cast<std::size_t>(n) + 1);
  pool.run(
      2, n,
      [&](std::int32_t i, int worker) {
        LoadWork& w = work[static_cast<std::size_t>(worker)];
        const auto mine = levels(w);
        for (std::size_t q = 0; q < 3; ++q) *mine[q] = CarriedLevel{predicted[q], false, false};
        evaluate(i, &w, &layerValue[static_cast<std::size_t>(worker)]);
        for (std::size_t q = 0; q < 3; ++q) seen[static_cast<std::size_t>(i)][q] = *mine[q];
      },
      [&](std::int32_t i) {
        const std::array<CarriedLevel, 3>& s = seen[static_cast<std::size_t>(i)];
        const auto carried = levels(truth);
        bool again = false;
        for (std::size_t q = 0; q < 3; ++q)
          again = again || (s[q].read_first && !same_bits(predicted[q], carried[q]->value));
        if (again) {
          ++store.LoadColumnsEvaluatedAgain;
          evaluate(i, nullptr, nullptr);  // from the true carry-in, which it leaves updated
          return;
        }
        for (std::size_t q = 0; q < 3; ++q)
          if (s[q].set) carried[q]->value = s[q].value;
      });
}

void run_point_passes(ModelStore& store, ColumnPool& pool, RunProgress& progress) {
  const std::int32_t P = store.CalcPointCount;
  if (P < 1) return;
  ColumnRunner runner(store, pool, false);
  std::int32_t pass = 1;
  for (;;) {
    runner.begin_pass();
    const std::string phase = pass == 1 ? "calculation points" : "calculation points, pass " + std::to_string(pass);
    const auto after = [&](std::int32_t p) {
      store.CurrentPoint = p;
      adjust_schedule(store, p);
      // Stresses are reduced for the result file only in the final pass: every pass solves with full stresses.
      if (store.RepeatFlag == 0) reduce_point_stresses(store, p);
      progress.update(phase, p, P);
    };
    // Points after the control point see the stage times its schedule step sets.
    const std::int32_t C = store.ControlPoint;
    if (C >= 1 && C < P) {
      runner.run(1, C, after);
      runner.run(C + 1, P, after);
    } else {
      runner.run(1, P, after);
    }
    if (store.RepeatFlag != 1) break;
    // A new pass rewrites the point curves in place.
    store.ResultFilePos = store.ResultFilePosAfterHeader;
    ++pass;
  }
  store.CurrentPoint = P + 1;
}

void run_element_loop(ModelStore& store, ColumnPool& pool, RunProgress& progress) {
  const std::int32_t L = store.LayerCount;
  ColumnRunner runner(store, pool, true);
  runner.begin_pass();
  runner.run(1, L, [&](std::int32_t e) {
    store.CurrentLayer = e;
    increase_element_strength(store, e);
    reduce_element_stresses(store, e);
    progress.update("soil elements", e, L);
  });
  store.CurrentLayer = L + 1;
}

int thread_count_from(const char* text, unsigned cores) {
  if (text == nullptr || *text == '\0') return cores == 0 ? 1 : static_cast<int>(std::min(cores, 1024u));
  int n = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    n = n * 10 + (*c - '0');
    if (n > 1024) return 0;
  }
  return n;
}

}  // namespace consol1d
