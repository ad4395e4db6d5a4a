// A single calculation point (and soil element 1 with the same column) for the shared consolidation helpers:
// sublayers stacked from elevation 0 downwards, materials and improvement sets filled row by row, and the
// material of every sublayer in every stage set directly in the stage-material store.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "consolidation/shared/coefficients.hpp"
#include "consolidation/shared/compressibility.hpp"
#include "consolidation/shared/degree_blocks.hpp"
#include "consolidation/shared/drain_factors.hpp"
#include "consolidation/shared/ratio.hpp"
#include "consolidation/shared/sand_void_ratios.hpp"
#include "consolidation/shared/secondary_compression.hpp"
#include "consolidation/shared/stress_reduction.hpp"
#include "input/stage_materials.hpp"
#include "store/model_store.hpp"

namespace consol1d::testing {

inline constexpr double kPi = 3.141592653589793;

class ColumnFixture {
 public:
  static constexpr int kMaterials = 8;
  static constexpr int kImprovements = 4;

  ColumnFixture(int stages, int sublayers) {
    ModelStore& m = store;
    m.StageCount = stages;
    m.LayerCount = sublayers;
    m.CalcPointCount = 1;
    m.MethodSwitch = 1;
    m.CalcOption.allocate_bounds({0}, {CalcOpt::Last + 1});
    m.CalcOption(CalcOpt::CoefficientMode) = 1;
    m.StageTable.allocate(StageRow::Count, stages + 1);
    for (int s = 1; s <= stages; ++s) m.StageTable(StageRow::Code, s) = 1;
    for (I1* c : {&m.StageLayerCount, &m.StageReplaceCount}) c->allocate(stages);
    m.StageLayerList.allocate(sublayers, stages);
    m.StageReplaceLayer.allocate(sublayers, stages);
    m.StageReplaceA.allocate(2, sublayers, stages);

    m.MaterialCount = kMaterials;
    m.MaterialTable.allocate(MaterialRow::Count, kMaterials);
    m.ImprovementCount = kImprovements;
    m.ImprovementTable.allocate(ImprovementRow::Count, kImprovements);
    m.ImprovementExtraA.allocate(5, kImprovements);
    m.ImprovementExtraB.allocate(4, kImprovements);
    m.ImprovementExtraC.allocate(kImprovements);

    m.SublayerCount.allocate(1);
    m.SublayerElevation.allocate(2, sublayers, 1);
    m.ElementSublayerCount.allocate(sublayers);
    m.ElementSublayerElevation.allocate(2, sublayers, sublayers);
    for (I2* a : {&m.SublayerLayer, &m.SublayerMaterial, &m.SublayerImprovement}) a->allocate(sublayers, 1);
    for (I2* a : {&m.ElementSublayerLayer, &m.ElementSublayerMaterial, &m.ElementSublayerImprovement}) {
      a->allocate(sublayers, sublayers);
    }
    m.InitialStress.allocate(sublayers, 1);
    m.ElementInitialStress.allocate(sublayers, sublayers);
    for (R3* a : {&m.StartStress, &m.StressIncrement, &m.CumStress}) a->allocate(stages, sublayers, 1);
    for (R3* a : {&m.ElementStartStress, &m.ElementStressIncrement, &m.ElementCumStress}) {
      a->allocate(stages, sublayers, sublayers);
    }
    m.StageCurveCoef.allocate(stages, sublayers, 1);
    m.ElementStageCurveCoef.allocate(stages, sublayers, sublayers);
    m.SecondarySettlement.allocate(sublayers, 1);
    m.ElementSecondarySettlement.allocate(sublayers, sublayers);
  }

  // Material row 1 soil type, row 2 method, row 8 drainage code, row 17 kh.
  void material(int m, int soil, int method, int code = 1, double kh = 0.0) {
    store.MaterialTable(MaterialRow::SoilType, m) = soil;
    store.MaterialTable(MaterialRow::SettlementMethod, m) = method;
    store.MaterialTable(MaterialRow::Drainage, m) = code;
    store.MaterialTable(MaterialRow::Kh, m) = kh;
  }

  // Appends a sublayer of thickness h below the last one, in point 1 and in soil element 1, with its base
  // material (also its material in every stage until stage_material changes it) and improvement set.
  int sublayer(double h, int m, int imp = 0) {
    ModelStore& s = store;
    const int j = ++s.SublayerCount(1);
    s.ElementSublayerCount(1) = j;
    const double top = j == 1 ? 0.0 : s.SublayerElevation(2, j - 1, 1);
    for (R3* e : {&s.SublayerElevation, &s.ElementSublayerElevation}) {
      (*e)(1, j, 1) = top;
      (*e)(2, j, 1) = top - h;
    }
    s.SublayerLayer(j, 1) = s.ElementSublayerLayer(j, 1) = j;
    s.SublayerMaterial(j, 1) = s.ElementSublayerMaterial(j, 1) = m;
    s.SublayerImprovement(j, 1) = s.ElementSublayerImprovement(j, 1) = imp;
    return j;
  }

  // Derives the stage-material store from the base materials; call once the sublayers are complete.
  void finish() { write_scratch_files(store); }

  // Material of sublayer j in stage s, for the point and for the element (after finish()).
  void stage_material(int j, int s, int m) {
    store.StageMaterials.RecordsA(s, store.StageMaterials.RecordsBeforeA(1) + j) = m;
    store.StageMaterials.RecordsB(s, store.StageMaterials.RecordsBeforeB(1) + j) = m;
  }

  // Coefficient of consolidation of sublayer j in stage s (point and element tables).
  void curve_coef(int j, int s, double cv) {
    store.StageCurveCoef(s, j, 1) = cv;
    store.ElementStageCurveCoef(s, j, 1) = cv;
  }

  // A drain set: method d, smear/well flag f, pattern, spacing s, diameter dw, kw, cv/ch ratio, ds, kh/ks.
  void drain(int imp, int d, int f, double pattern, double s, double dw, double kw = 0.0, double ratio = 1.0,
             double ds = 0.0, double khks = 1.0) {
    improvement_rows(imp, {{2, d}, {3, f}, {4, pattern}, {5, s}, {6, dw}, {7, kw}, {8, ratio}, {9, ds}, {10, khks}});
  }

  void improvement_rows(int imp, std::initializer_list<std::pair<int, double>> rows) {
    for (const auto& [r, v] : rows) store.ImprovementTable(r, imp) = v;
  }

  Column point() { return point_column(store, 1); }
  Column element() { return element_column(store, 1); }
  CoefficientSet& coef() { return store.Coefficients; }

  ModelStore store;
};

}  // namespace consol1d::testing
