// Entries of the load distribution: initial stress and stage histories for every calculation point and
// every soil element.
#include "loads/load_distribution.hpp"

#include "loads/load_column.hpp"
#include "loads/stress_evaluators.hpp"

namespace consol1d {

// Allocated zero-filled: cumulative stress and increments left unfilled read as zeros.
void allocate_point_stresses(ModelStore& store) {
  store.InitialStress.allocate(store.LayerCount, store.CalcPointCount);
  store.CumStress.allocate(store.StageCount, store.LayerCount, store.CalcPointCount);
  store.StressIncrement.allocate(store.StageCount, store.LayerCount, store.CalcPointCount);
  store.StartStress.allocate(store.StageCount, store.LayerCount, store.CalcPointCount);
  // The stage totals exist only where there is a column to evaluate; the result file reads zeros otherwise.
  if (store.CalcPointCount > 0) store.StressTotal.allocate(store.StageCount, store.LayerCount, store.CalcPointCount);
}

void allocate_element_stresses(ModelStore& store) {
  store.ElementInitialStress.allocate(store.LayerCount, store.LayerCount);
  store.ElementStartStress.allocate(store.StageCount, store.LayerCount, store.LayerCount);
  store.ElementStressIncrement.allocate(store.StageCount, store.LayerCount, store.LayerCount);
  store.ElementCumStress.allocate(store.StageCount, store.LayerCount, store.LayerCount);
  if (store.LayerCount > 0) store.ElementStressTotal.allocate(store.StageCount, store.LayerCount, store.LayerCount);
}

void point_loads(ModelStore& store, std::int32_t p, LoadWork* work, R2* layerValue) {
  initial_stress(store, point_column(store, p, store.CalcPointX(p)), store.InitialStress);
  point_stress_history(store, p, work, layerValue);
}

void element_loads(ModelStore& store, std::int32_t e, LoadWork* work, R2* layerValue) {
  initial_stress(store, element_column(store, e, store.LayerX(e)), store.ElementInitialStress);
  element_stress_history(store, e, work, layerValue);
}

void distribute_point_loads(ModelStore& store) {
  allocate_point_stresses(store);
  for (std::int32_t p = 1; p <= store.CalcPointCount; ++p) point_loads(store, p, nullptr, nullptr);
}

void distribute_element_loads(ModelStore& store) {
  allocate_element_stresses(store);
  for (std::int32_t e = 1; e <= store.LayerCount; ++e) element_loads(store, e, nullptr, nullptr);
}

}  // namespace consol1d
