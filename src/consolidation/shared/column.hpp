// One column of sublayers being solved: the sublayers under a calculation point or the sub-elements of a
// soil element. The stage solvers and the shared helpers work through this view, so the point and the
// element analyses run one implementation over different arrays.
#pragma once

#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

struct Column {
  bool is_element;            // false: calculation point, true: soil element
  std::int32_t entity;        // point p or element e
  std::int32_t unit;          // stage-material unit (ScratchUnitA for points, ScratchUnitB for elements)
  std::int32_t entity_count;  // CalcPointCount or LayerCount: the last extent of the result arrays
  const I1& SublayerCount;    // SublayerCount or ElementSublayerCount
  const R3& Elevation;        // (2, LayerCount, entity) top and bottom
  const I2& Material;         // base material of each sublayer
  const I2& Improvement;
  const I2& Layer;  // layer number of each sublayer
  const R2& InitialStress;
  const R3& StartStress;
  const R3& StressIncrement;
  const R3& CumStress;
  const R3& VoidRatioAtStart;
  const R3& VoidRatioAtEnd;
  const R3& StageMv;
  const R3& StageCurveCoef;
  CoefficientSet& Coef;
  R3& FinalSettlementByStage;
  R3& CumFinalSettlementByStage;
  R2& SecondarySettlement;
  R3& DrainFactorStore;

  std::int32_t sublayers() const { return SublayerCount(entity); }
  // Thickness of sublayer j: |top - bottom|.
  double thickness(std::int32_t j) const;
};

Column point_column(ModelStore& store, std::int32_t p);
Column element_column(ModelStore& store, std::int32_t e);

// Material of sublayer j in stage s after replacements and removals (0: no soil in that stage).
std::int32_t stage_material(const ModelStore& store, const Column& c, std::int32_t j, std::int32_t s);

}  // namespace consol1d
