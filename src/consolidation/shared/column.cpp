#include "consolidation/shared/column.hpp"

#include <cmath>

#include "input/stage_materials.hpp"

namespace consol1d {

double Column::thickness(std::int32_t j) const { return std::fabs(Elevation(1, j, entity) - Elevation(2, j, entity)); }

Column point_column(ModelStore& s, std::int32_t p) {
  return Column{false,
                p,
                s.ScratchUnitA,
                s.CalcPointCount,
                s.SublayerCount,
                s.SublayerElevation,
                s.SublayerMaterial,
                s.SublayerImprovement,
                s.SublayerLayer,
                s.InitialStress,
                s.StartStress,
                s.StressIncrement,
                s.CumStress,
                s.VoidRatioAtStart,
                s.VoidRatioAtEnd,
                s.StageMv,
                s.StageCurveCoef,
                s.Coefficients,
                s.FinalSettlementByStage,
                s.CumFinalSettlementByStage,
                s.SecondarySettlement,
                s.DrainFactorStore};
}

Column element_column(ModelStore& s, std::int32_t e) {
  return Column{true,
                e,
                s.ScratchUnitB,
                s.LayerCount,
                s.ElementSublayerCount,
                s.ElementSublayerElevation,
                s.ElementSublayerMaterial,
                s.ElementSublayerImprovement,
                s.ElementSublayerLayer,
                s.ElementInitialStress,
                s.ElementStartStress,
                s.ElementStressIncrement,
                s.ElementCumStress,
                s.ElementVoidRatioAtStart,
                s.ElementVoidRatioAtEnd,
                s.ElementStageMv,
                s.ElementStageCurveCoef,
                s.ElementCoefficients,
                s.ElementFinalSettlementByStage,
                s.ElementCumFinalSettlementByStage,
                s.ElementSecondarySettlement,
                s.ElementDrainFactorStore};
}

std::int32_t stage_material(const ModelStore& store, const Column& c, std::int32_t j, std::int32_t s) {
  return read_stage_material(store, c.unit, c.entity, j, s);
}

}  // namespace consol1d
