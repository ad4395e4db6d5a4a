#include "input/stage_materials.hpp"

#include <stdexcept>
#include <string>

#include "store/errors.hpp"

namespace consol1d {

namespace {

// Material of one sublayer of soil layer L in every stage, starting from material m, written to
// column rec of records. A replacement sets a new material from its stage on (the first entry for
// the layer applies), and a stage with code -1 that lists the layer removes it (material 0); the
// removal wins over a replacement in the same stage.
void stage_history(const ModelStore& s, std::int32_t L, std::int32_t m, Array<std::int32_t, 2>& records,
                   std::int64_t rec) {
  for (std::int32_t st = 1; st <= s.StageCount; ++st) {
    for (std::int32_t i = 1; i <= s.StageReplaceCount(st); ++i) {
      if (s.StageReplaceLayer(i, st) == L) {
        m = s.StageReplaceA(2, i, st);
        break;
      }
    }
    if (s.StageTable(StageRow::Code, st) == -1) {
      for (std::int32_t k = 1; k <= s.StageLayerCount(st); ++k) {
        if (s.StageLayerList(k, st) == L) {
          m = 0;
          break;
        }
      }
    }
    records(st, rec) = m;
  }
}

void write_unit(const ModelStore& s, std::int32_t entities, const I1& count, const I2& layer, const I2& material,
                Array<std::int32_t, 2>& records, Array<std::int64_t, 1>& before) {
  before.allocate(entities);
  std::int64_t total = 0;
  for (std::int32_t e = 1; e <= entities; ++e) {
    before(e) = total;
    total += count(e);
  }
  records.allocate(s.StageCount, total);
  for (std::int32_t e = 1; e <= entities; ++e) {
    for (std::int32_t j = 1; j <= count(e); ++j) stage_history(s, layer(j, e), material(j, e), records, before(e) + j);
  }
}

}  // namespace

void write_scratch_files(ModelStore& store) {
  StageMaterialStore& m = store.StageMaterials;
  write_unit(store, store.CalcPointCount, store.SublayerCount, store.SublayerLayer, store.SublayerMaterial, m.RecordsA,
             m.RecordsBeforeA);
  write_unit(store, store.LayerCount, store.ElementSublayerCount, store.ElementSublayerLayer,
             store.ElementSublayerMaterial, m.RecordsB, m.RecordsBeforeB);
  m.open = true;
}

std::int32_t read_stage_material(const ModelStore& store, std::int32_t unit, std::int32_t entity, std::int32_t sublayer,
                                 std::int32_t stage) {
  const StageMaterialStore& m = store.StageMaterials;
  const bool pointUnit = unit == store.ScratchUnitA;
  const auto& before = pointUnit ? m.RecordsBeforeA : m.RecordsBeforeB;
  const auto& records = pointUnit ? m.RecordsA : m.RecordsB;
  const bool known = m.open && entity >= 1 && entity <= before.extent(1);
  const std::int64_t rec = known ? before(entity) + sublayer : 0;
  if (!known || rec < 1 || rec > records.extent(2) || stage < 1 || stage > records.extent(1)) {
    throw std::logic_error("stage material of entity " + std::to_string(entity) + ", sublayer " +
                           std::to_string(sublayer) + ", stage " + std::to_string(stage) + " was never written");
  }
  return records(stage, rec);
}

void close_scratch_files(ModelStore& store) {
  StageMaterialStore& m = store.StageMaterials;
  m.RecordsA.deallocate();
  m.RecordsB.deallocate();
  m.RecordsBeforeA.deallocate();
  m.RecordsBeforeB.deallocate();
  m.open = false;
}

}  // namespace consol1d
