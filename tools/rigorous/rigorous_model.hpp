// The rigorous consolidation model: excess pore pressure in a layered column, solved numerically, against
// which the closed-form curves of the stage solvers are checked.
//
// Each column is a stack of sublayers, top down. Sublayers that consolidate carry pore pressure; the others
// (sand, clay the analysis leaves unconsolidated, sublayers without soil in some stage) are drained faces and
// settle as the solver says (their curve is handed in). In every run of adjacent consolidating sublayers,
// for the load increment of each stage k (a component of its own, since each stage's increment settles with
// its own compressibility):
//
//   mv du/dt = d/dz (cv mv du/dz) - mv (8 ch / (F De^2)) u + mv dsigma_k/dt
//
// with cv, ch, De, F of the stage active at time t (vertical flow with continuity of pressure and flux at the
// sublayer faces; the radial term is the equal-strain average of the flow to the drains). The top of a run is
// drained; its base is drained when the lowest sublayer's drainage code in the active stage is 2 (two-way).
// The storage mv of a sublayer is its secant compressibility over the whole history, the same for every
// component (it only weighs the sublayers against each other); the settlement of component k in sublayer j
// is dS_kj (r_k(t) - mean u_kj / dsigma_kj), r_k the share of the increment placed by time t, so that at
// full dissipation it equals the solver's final settlement increment dS_kj exactly.
//
// Space: cell-centred finite volumes (harmonic conductance between cells). Time: Crank-Nicolson, with two
// backward-Euler steps after every sudden load to damp its oscillation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace consol1d::rigorous {

// One sublayer in one stage.
struct SublayerStage {
  double cv = 0.0;          // vertical coefficient of consolidation (length^2 / day)
  double ch = 0.0;          // horizontal coefficient, with drains
  double De = 0.0;          // equivalent drain-influence diameter; 0: no drains in this stage
  double F = 0.0;           // drain factor (smear and well resistance included)
  int drainage_code = 1;    // 2: drained at the base as well as the top
  double load = 0.0;        // vertical stress increment of the stage (negative for a removal)
  double settlement = 0.0;  // increment of the final settlement over the stage (solver's value)
};

struct Sublayer {
  double thickness = 0.0;
  bool consolidates = false;         // takes part in the flow
  std::vector<SublayerStage> stage;  // per stage, 0-based
  std::vector<double> fixed_curve;   // settlement per day of a sublayer that does not consolidate
};

struct StagePeriod {
  double start = 0.0;  // day the stage's load starts to be placed
  double end = 0.0;    // day it is all in place (end <= start: at once)
};

struct ColumnModel {
  std::vector<StagePeriod> stages;
  std::int32_t days = 0;  // time points: days 0 .. days - 1
  std::vector<Sublayer> sublayers;
};

// Cells over the thickness of each run of consolidating sublayers (every sublayer at least 2) and time steps
// per day.
struct Grid {
  int cells = 20;
  int steps_per_day = 2;
};

// Total settlement of the column on days 0 .. days - 1 with one grid.
std::vector<double> solve_column(const ColumnModel& column, const Grid& grid);

// A stage that adds settlement to a consolidating sublayer without a load increment there: reported, not
// modelled (the flow has nothing to drive it).
struct Unmodelled {
  std::int32_t sublayer = 0;  // 1-based
  std::int32_t stage = 0;     // 1-based
  double settlement = 0.0;
};
std::vector<Unmodelled> unmodelled_settlements(const ColumnModel& column);

struct Solution {
  std::vector<double> settlement;
  Grid grid;              // the grid of the curve returned
  double change = 0.0;    // largest change of the curve at the last refinement, over the final settlement
  bool converged = true;  // the change fell below the tolerance (or the grid was given)
};

// The curve on a grid refined (cells and steps doubled together) until it changes by less than `tolerance`
// times the column's final settlement, from the default grid; with `fixed` that grid alone.
inline constexpr double kGridTolerance = 1e-3;
Solution solve_refined(const ColumnModel& column, const std::optional<Grid>& fixed, double final_settlement,
                       double tolerance = kGridTolerance);

}  // namespace consol1d::rigorous
