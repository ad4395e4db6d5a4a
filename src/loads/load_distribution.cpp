// Entries of the load distribution: initial stress and stage histories for every calculation point and
// every soil element.
#include "loads/load_distribution.hpp"

#include "loads/load_column.hpp"
#include "loads/stress_evaluators.hpp"

namespace consol1d {

void distribute_point_loads(ModelStore& store) {
  // Allocated zero-filled: cumulative stress and increments left unfilled read as zeros.
  store.InitialStress.allocate(store.LayerCount, store.CalcPointCount);
  store.CumStress.allocate(store.StageCount, store.LayerCount, store.CalcPointCount);
  store.StressIncrement.allocate(store.StageCount, store.LayerCount, store.CalcPointCount);
  store.StartStress.allocate(store.StageCount, store.LayerCount, store.CalcPointCount);
  for (std::int32_t p = 1; p <= store.CalcPointCount; ++p) {
    initial_stress(store, point_column(store, p, store.CalcPointX(p)), store.InitialStress);
    point_stress_history(store, p);
  }
}

void distribute_element_loads(ModelStore& store) {
  store.ElementInitialStress.allocate(store.LayerCount, store.LayerCount);
  store.ElementStartStress.allocate(store.StageCount, store.LayerCount, store.LayerCount);
  store.ElementStressIncrement.allocate(store.StageCount, store.LayerCount, store.LayerCount);
  store.ElementCumStress.allocate(store.StageCount, store.LayerCount, store.LayerCount);
  for (std::int32_t e = 1; e <= store.LayerCount; ++e) {
    initial_stress(store, element_column(store, e, store.LayerX(e)), store.ElementInitialStress);
    element_stress_history(store, e);
  }
}

}  // namespace consol1d
