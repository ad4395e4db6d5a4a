/*
 * Works out which material each sublayer holds in each stage, for calculation points and for soil
 * elements, and keeps the answers in two flat in-memory tables, one per kind. write_scratch_files
 * fills both from the stage and sublayer arrays, which must be complete by then.
 * read_stage_material finds a single value by its position, and close_scratch_files empties the
 * tables.
 */
#include "input/stage_materials.hpp"

#include <string>

#include "store/errors.hpp"

namespace consol1d {

namespace {

// Material history of one sublayer of soil layer L, starting from material m: a replacement sets a
// new material from its stage on, and a stage with code -1 that lists the layer removes it
// (material 0). Removal wins over a replacement in the same stage; the first matching entry applies.
void stage_history(const ModelStore& s, std::int32_t L, std::int32_t m, std::int32_t* out) {
  // m carries over from stage to stage, so a change lasts until a later one. Starting from
  // material 3, with a replacement by 7 in stage 2 and a removal in stage 4 of 5, out becomes 3,
  // 7, 7, 0, 0.
  for (std::int32_t st = 1; st <= s.StageCount; ++st) {
    for (std::int32_t i = 1; i <= s.StageReplaceCount(st); ++i) {
      if (s.StageReplaceLayer(i, st) == L) {
        m = s.StageReplaceA(2, i, st);
        break;
      }
    }
    if (s.StageTable(3, st) == -1) {
      for (std::int32_t k = 1; k <= s.StageLayerCount(st); ++k) {
        if (s.StageLayerList(k, st) == L) {
          m = 0;
          break;
        }
      }
    }
    out[st - 1] = m;
  }
}

void write_unit(const ModelStore& s, std::int32_t entities, const I1& count, const I2& layer, const I2& material,
                std::vector<std::int32_t>& records, std::vector<std::int64_t>& before) {
  const auto stages = static_cast<std::size_t>(s.StageCount > 0 ? s.StageCount : 0);
  before.assign(static_cast<std::size_t>(entities) + 1, 0);
  std::int64_t total = 0;
  for (std::int32_t e = 1; e <= entities; ++e) {
    // Number of sublayers in the entities before e. With counts 3 and 2, before[2] is 3, so
    // sublayer 1 of entity 2 is record 4.
    before[e] = total;
    total += count(e);
  }
  records.assign(static_cast<std::size_t>(total) * stages, 0);
  for (std::int32_t e = 1; e <= entities; ++e) {
    for (std::int32_t j = 1; j <= count(e); ++j) {
      const std::int64_t rec = before[e] + j;
      stage_history(s, layer(j, e), material(j, e), records.data() + (rec - 1) * static_cast<std::int64_t>(stages));
    }
  }
}

}  // namespace

void write_scratch_files(ModelStore& store) {
  StageMaterialStore& m = store.StageMaterials;
  // Row length of both tables; reading computes its index from this copy.
  m.stages = store.StageCount;
  write_unit(store, store.CalcPointCount, store.SublayerCount, store.SublayerLayer, store.SublayerMaterial,
             m.recordsA, m.recordsBeforeA);
  write_unit(store, store.LayerCount, store.ElementSublayerCount, store.ElementSublayerLayer,
             store.ElementSublayerMaterial, m.recordsB, m.recordsBeforeB);
  m.open = true;
}

std::int32_t read_stage_material(const ModelStore& store, std::int32_t unit, std::int32_t entity,
                                 std::int32_t sublayer, std::int32_t stage) {
  const StageMaterialStore& m = store.StageMaterials;
  // Any unit other than ScratchUnitA selects the element table.
  const bool pointUnit = unit == store.ScratchUnitA;
  const auto& before = pointUnit ? m.recordsBeforeA : m.recordsBeforeB;
  const auto& records = pointUnit ? m.recordsA : m.recordsB;
  const std::int64_t rec = before.at(static_cast<std::size_t>(entity)) + sublayer;
  const std::int64_t at = (rec - 1) * m.stages + (stage - 1);
  // The stage bounds keep the index inside its own record: with 5 stages, stage 6 of record 1
  // would give index 5, which is stage 1 of record 2.
  if (!m.open || rec < 1 || stage < 1 || stage > m.stages || at >= static_cast<std::int64_t>(records.size())) {
    throw OutputError("stage material of entity " + std::to_string(entity) + ", sublayer " +
                      std::to_string(sublayer) + ", stage " + std::to_string(stage) + " was never written");
  }
  return records[static_cast<std::size_t>(at)];
}

void close_scratch_files(ModelStore& store) {
  StageMaterialStore& m = store.StageMaterials;
  m.recordsA.clear();
  m.recordsB.clear();
  m.recordsBeforeA.clear();
  m.recordsBeforeB.clear();
  m.open = false;
}

}  // namespace consol1d
