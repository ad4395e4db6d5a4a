#include "rigorous_model.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace consol1d::rigorous {

namespace {

constexpr double kNoLoad = 1e-9;        // a stress increment below this (kN/m2) counts as none
constexpr double kNoSettlement = 1e-9;  // nor a settlement increment below this (m)

// A run of adjacent consolidating sublayers, cut into cells.
struct Run {
  std::size_t first = 0, last = 0;  // sublayer indices, inclusive
  std::vector<std::size_t> cell_sublayer;
  std::vector<double> dz;
  std::vector<std::size_t> first_cell;  // per sublayer of the run
  std::vector<int> cells_of;            // per sublayer of the run
};

// Secant compressibility of a sublayer over its whole history: what it settles per unit of load and
// thickness. It only weighs one sublayer's storage and conductance against another's; a sublayer that
// settles nothing gets a small share of its neighbours' so that it neither blocks nor short-circuits the flow.
std::vector<double> storage_compressibility(const ColumnModel& c) {
  std::vector<double> mv(c.sublayers.size(), 0.0);
  double largest = 0.0;
  for (std::size_t j = 0; j < c.sublayers.size(); ++j) {
    const Sublayer& s = c.sublayers[j];
    double ds = 0.0, dp = 0.0;
    for (const SublayerStage& st : s.stage) {
      if (std::fabs(st.load) <= kNoLoad) continue;
      ds += std::fabs(st.settlement);
      dp += std::fabs(st.load);
    }
    if (dp > 0.0 && s.thickness > 0.0) mv[j] = ds / (s.thickness * dp);
    if (s.consolidates) largest = std::max(largest, mv[j]);
  }
  const double floor = largest > 0.0 ? 1e-3 * largest : 1.0;
  for (double& m : mv) m = std::max(m, floor);
  return mv;
}

std::vector<Run> cut_runs(const ColumnModel& c, const Grid& grid) {
  std::vector<Run> runs;
  const std::size_t n = c.sublayers.size();
  for (std::size_t j = 0; j < n;) {
    if (!c.sublayers[j].consolidates || !(c.sublayers[j].thickness > 0.0)) {
      ++j;
      continue;
    }
    Run r;
    r.first = j;
    double h = 0.0;
    while (j < n && c.sublayers[j].consolidates && c.sublayers[j].thickness > 0.0) h += c.sublayers[j++].thickness;
    r.last = j - 1;
    for (std::size_t k = r.first; k <= r.last; ++k) {
      const double hk = c.sublayers[k].thickness;
      const int m = std::max(2, static_cast<int>(std::ceil(grid.cells * hk / h - 1e-9)));
      r.first_cell.push_back(r.dz.size());
      r.cells_of.push_back(m);
      for (int i = 0; i < m; ++i) {
        r.dz.push_back(hk / m);
        r.cell_sublayer.push_back(k);
      }
    }
    runs.push_back(std::move(r));
  }
  return runs;
}

// Share of stage k's increment placed by time t.
double placed(const StagePeriod& p, double t) {
  if (t < p.start) return 0.0;
  if (p.end <= p.start || t >= p.end) return 1.0;
  return (t - p.start) / (p.end - p.start);
}

// The stage whose coefficients act at time t (the last one started), -1 before the first.
int active_stage(const ColumnModel& c, double t) {
  int a = -1;
  for (std::size_t k = 0; k < c.stages.size(); ++k)
    if (c.stages[k].start <= t) a = static_cast<int>(k);
  return a;
}

// Adds the settlement of one run on every day to `total`.
void solve_run(const ColumnModel& c, const Run& run, const std::vector<double>& mv, const Grid& grid,
               std::vector<double>& total) {
  const std::size_t nc = run.dz.size();
  const std::size_t ns = c.stages.size();
  const std::size_t nsub = run.last - run.first + 1;
  // Components: the stages that load some sublayer of the run.
  std::vector<std::size_t> comp;
  for (std::size_t k = 0; k < ns; ++k) {
    bool loads = false;
    for (std::size_t j = run.first; j <= run.last; ++j)
      loads = loads || std::fabs(c.sublayers[j].stage[k].load) > kNoLoad;
    if (loads) comp.push_back(k);
  }
  const std::size_t nk = comp.size();
  if (nk == 0) return;
  // Settlement per unit of mean excess pressure of each (component, sublayer), and per unit of load placed.
  std::vector<double> weight(nk * nsub), loaded(nk * nsub);
  for (std::size_t q = 0; q < nk; ++q) {
    for (std::size_t j = run.first; j <= run.last; ++j) {
      const Sublayer& s = c.sublayers[j];
      const SublayerStage& st = s.stage[comp[q]];
      const std::size_t at = q * nsub + (j - run.first);
      if (std::fabs(st.load) > kNoLoad) {
        weight[at] = st.settlement / st.load;  // dS / dsigma = mv_k H
        loaded[at] = st.settlement;
      } else {
        weight[at] = mv[j] * s.thickness;  // pressure passing through an unloaded sublayer
        loaded[at] = 0.0;
      }
    }
  }

  const int steps = std::max(1, grid.steps_per_day);
  const double dt = 1.0 / steps;
  // Pressures and right-hand sides cell by cell, the components of a cell side by side, so that every sweep
  // works on all components at once.
  std::vector<double> u(nc * nk, 0.0), b(nc * nk), load(nc * nk), f(nk);
  std::vector<bool> suddenly_placed(nk, false);
  for (std::size_t i = 0; i < nc; ++i)
    for (std::size_t q = 0; q < nk; ++q) load[i * nk + q] = c.sublayers[run.cell_sublayer[i]].stage[comp[q]].load;
  std::vector<double> M(nc), G(nc + 1), R(nc), cprime(nc), denom(nc);
  int factored_stage = -2;
  double factored_theta = -1.0;
  int implicit_steps = 0;  // backward-Euler steps still to take after a sudden load

  // Conductances, storage and sink of the stage active in the step.
  const auto set_coefficients = [&](int a) {
    const auto at = static_cast<std::size_t>(a);
    const auto k_of = [&](std::size_t i) {
      const std::size_t j = run.cell_sublayer[i];
      return c.sublayers[j].stage[at].cv * mv[j];
    };
    for (std::size_t i = 0; i < nc; ++i) {
      const std::size_t j = run.cell_sublayer[i];
      const SublayerStage& st = c.sublayers[j].stage[at];
      M[i] = mv[j] * run.dz[i];
      const double lambda = st.De > 0.0 && st.F > 0.0 ? 8.0 * st.ch / (st.F * st.De * st.De) : 0.0;
      R[i] = M[i] * lambda;
    }
    G[0] = k_of(0) / (run.dz[0] / 2.0);  // drained top
    for (std::size_t i = 1; i < nc; ++i) {
      const double r = run.dz[i - 1] / 2.0 / k_of(i - 1) + run.dz[i] / 2.0 / k_of(i);
      G[i] = r > 0.0 && std::isfinite(r) ? 1.0 / r : 0.0;
    }
    const bool drained_base = c.sublayers[run.last].stage[at].drainage_code == 2;
    G[nc] = drained_base ? k_of(nc - 1) / (run.dz[nc - 1] / 2.0) : 0.0;
    for (double& g : G)
      if (!std::isfinite(g)) g = 0.0;
  };

  const std::int32_t days = c.days;
  int coefficients_of = -2;
  for (std::int32_t day = 0; day < days; ++day) {
    if (day > 0) {
      for (int n = 0; n < steps; ++n) {
        const double t0 = (day - 1) + n * dt, t1 = t0 + dt;
        const int a = active_stage(c, t0 + 0.5 * dt);
        if (a < 0) continue;
        // Ramps add their share of the step.
        for (std::size_t q = 0; q < nk; ++q) {
          const StagePeriod& p = c.stages[comp[q]];
          f[q] = p.end > p.start ? placed(p, t1) - placed(p, t0) : 0.0;
        }
        if (a != coefficients_of) {
          set_coefficients(a);
          coefficients_of = a;
          factored_stage = -2;
        }
        const double theta = implicit_steps > 0 ? 1.0 : 0.5;
        if (implicit_steps > 0) --implicit_steps;
        if (factored_stage != a || factored_theta != theta) {
          // Thomas factorisation of M/dt + theta K, kept while the stage and theta stay.
          denom[0] = M[0] / dt + theta * (G[0] + G[1] + R[0]);
          for (std::size_t i = 1; i < nc; ++i) {
            cprime[i - 1] = -theta * G[i] / denom[i - 1];
            denom[i] = M[i] / dt + theta * (G[i] + G[i + 1] + R[i]) + theta * G[i] * cprime[i - 1];
          }
          factored_stage = a;
          factored_theta = theta;
        }
        // Right-hand side (M/dt - (1 - theta) K) u + M/dt * forcing, then the forward sweep.
        const double e = 1.0 - theta;
        for (std::size_t i = 0; i < nc; ++i) {
          const double m = M[i] / dt, d = G[i] + G[i + 1] + R[i], lo = G[i], up = G[i + 1];
          const double* v = &u[i * nk];
          const double* vl = i > 0 ? &u[(i - 1) * nk] : v;
          const double* vu = i + 1 < nc ? &u[(i + 1) * nk] : v;
          const double wl = i > 0 ? lo : 0.0, wu = i + 1 < nc ? up : 0.0;
          const double* ld = &load[i * nk];
          double* bi = &b[i * nk];
          const double* bl = i > 0 ? &b[(i - 1) * nk] : bi;
          const double carry = i > 0 ? theta * lo : 0.0;
          const double inv = 1.0 / denom[i];
          for (std::size_t q = 0; q < nk; ++q) {
            const double kv = d * v[q] - wl * vl[q] - wu * vu[q];
            bi[q] = (m * (v[q] + f[q] * ld[q]) - e * kv + carry * bl[q]) * inv;
          }
        }
        // Back substitution.
        for (std::size_t q = 0; q < nk; ++q) u[(nc - 1) * nk + q] = b[(nc - 1) * nk + q];
        for (std::size_t i = nc - 1; i-- > 0;) {
          const double cp = cprime[i];
          for (std::size_t q = 0; q < nk; ++q) u[i * nk + q] = b[i * nk + q] - cp * u[(i + 1) * nk + q];
        }
      }
    }
    // A sudden load goes on at once on its day: the pore pressure carries all of it at first.
    for (std::size_t q = 0; q < nk; ++q) {
      const StagePeriod& p = c.stages[comp[q]];
      if (!suddenly_placed[q] && p.end <= p.start && p.start <= day) {
        for (std::size_t i = 0; i < nc; ++i) u[i * nk + q] += load[i * nk + q];
        suddenly_placed[q] = true;
        implicit_steps = 2;
      }
    }
    // Settlement on this day.
    double s = 0.0;
    for (std::size_t jj = 0; jj < nsub; ++jj) {
      const std::size_t first = run.first_cell[jj];
      for (std::size_t q = 0; q < nk; ++q) {
        double mean = 0.0;
        for (int i = 0; i < run.cells_of[jj]; ++i) mean += u[(first + static_cast<std::size_t>(i)) * nk + q];
        mean /= run.cells_of[jj];
        const std::size_t at = q * nsub + jj;
        s += loaded[at] * placed(c.stages[comp[q]], day) - weight[at] * mean;
      }
    }
    total[static_cast<std::size_t>(day)] += s;
  }
}

}  // namespace

std::vector<double> solve_column(const ColumnModel& column, const Grid& grid) {
  std::vector<double> total(static_cast<std::size_t>(std::max(column.days, 0)), 0.0);
  for (const Sublayer& s : column.sublayers) {
    if (s.consolidates && s.thickness > 0.0) continue;
    for (std::size_t i = 0; i < total.size() && i < s.fixed_curve.size(); ++i) total[i] += s.fixed_curve[i];
  }
  const std::vector<double> mv = storage_compressibility(column);
  for (const Run& r : cut_runs(column, grid)) solve_run(column, r, mv, grid, total);
  return total;
}

std::vector<Unmodelled> unmodelled_settlements(const ColumnModel& column) {
  std::vector<Unmodelled> out;
  for (std::size_t j = 0; j < column.sublayers.size(); ++j) {
    const Sublayer& s = column.sublayers[j];
    if (!s.consolidates) continue;
    for (std::size_t k = 0; k < s.stage.size(); ++k) {
      const SublayerStage& st = s.stage[k];
      if (std::fabs(st.load) <= kNoLoad && std::fabs(st.settlement) > kNoSettlement)
        out.push_back({static_cast<std::int32_t>(j + 1), static_cast<std::int32_t>(k + 1), st.settlement});
    }
  }
  return out;
}

Solution solve_refined(const ColumnModel& column, const std::optional<Grid>& fixed, double final_settlement,
                       double tolerance) {
  Solution out;
  if (fixed) {
    out.grid = *fixed;
    out.settlement = solve_column(column, *fixed);
    out.change = 0.0;
    return out;
  }
  constexpr int kMaxRefinements = 5;
  Grid g;
  std::vector<double> coarse = solve_column(column, g);
  const double scale = std::max(std::fabs(final_settlement), 1e-12);
  for (int level = 0;; ++level) {
    const Grid fine{g.cells * 2, g.steps_per_day * 2};
    std::vector<double> s = solve_column(column, fine);
    double change = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) change = std::max(change, std::fabs(s[i] - coarse[i]));
    change /= scale;
    out.settlement = std::move(s);
    out.grid = fine;
    out.change = change;
    out.converged = change < tolerance;
    if (out.converged || level + 1 >= kMaxRefinements) return out;
    coarse = out.settlement;
    g = fine;
  }
}

}  // namespace consol1d::rigorous
