// Material of every sublayer in every stage, after replacements and removals.
#include "input/stage_materials.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "store/errors.hpp"

// Counts every heap allocation of the test binary, so a test can show that a code path makes none.
namespace {
std::atomic<long> g_allocations{0};
}
// The replacements pair malloc with free on purpose; the compiler's pairing check does not see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace consol1d {
namespace {

using History = std::vector<std::int32_t>;

// Six soil layers, material 10 + l, all under calculation point 1 (sublayer j = layer j). Soil element 1
// has layer 5 alone; soil element 2 has layers 2 and 1. Stages have codes +1, +1, -1, -1, +1.
struct StagedLayers {
  ModelStore s;
  StagedLayers() {
    s.LayerCount = 6;
    s.StageCount = 5;
    s.StageTable.allocate(StageRow::Count, 6);
    const std::int32_t codes[] = {1, 1, -1, -1, 1};
    for (std::int32_t st = 1; st <= 5; ++st) s.StageTable(StageRow::Code, st) = codes[st - 1];
    s.StageReplaceCount.allocate(5);
    s.StageReplaceLayer.allocate(6, 5);
    s.StageReplaceA.allocate(2, 6, 5);
    s.StageReplaceB.allocate(2, 6, 5);
    s.StageLayerCount.allocate(5);
    s.StageLayerList.allocate(6, 5);

    replace(2, 1, 21);  // layer 1 replaced in stage 2
    remove(3, 2);       // layer 2 removed in stage 3 ...
    replace(5, 2, 25);  // ... and replaced again in stage 5
    replace(4, 3, 33);  // layer 3 replaced and removed in the same stage
    remove(4, 3);
    replace(2, 4, 41);  // two replacements of layer 4 in one stage
    replace(2, 4, 42);
    replace(2, 5, 0);  // layer 5 replaced by material 0
    remove(1, 6);      // layer 6 listed by a loading stage: not removed

    s.CalcPointCount = 1;
    s.SublayerCount.allocate(1);
    s.SublayerLayer.allocate(6, 1);
    s.SublayerMaterial.allocate(6, 1);
    s.SublayerCount(1) = 6;
    for (std::int32_t j = 1; j <= 6; ++j) {
      s.SublayerLayer(j, 1) = j;
      s.SublayerMaterial(j, 1) = 10 + j;
    }
    s.ElementSublayerCount.allocate(6);
    s.ElementSublayerLayer.allocate(6, 6);
    s.ElementSublayerMaterial.allocate(6, 6);
    element_sublayers(1, {5});
    element_sublayers(2, {2, 1});
  }
  void replace(std::int32_t st, std::int32_t layer, std::int32_t material) {
    const std::int32_t i = ++s.StageReplaceCount(st);
    s.StageReplaceLayer(i, st) = layer;
    s.StageReplaceA(2, i, st) = material;
  }
  void remove(std::int32_t st, std::int32_t layer) { s.StageLayerList(++s.StageLayerCount(st), st) = layer; }
  void element_sublayers(std::int32_t l, const std::vector<std::int32_t>& layers) {
    for (const std::int32_t layer : layers) {
      const std::int32_t j = ++s.ElementSublayerCount(l);
      s.ElementSublayerLayer(j, l) = layer;
      s.ElementSublayerMaterial(j, l) = 10 + layer;
    }
  }
  History history(std::int32_t unit, std::int32_t entity, std::int32_t sublayer) const {
    History h;
    for (std::int32_t st = 1; st <= s.StageCount; ++st) h.push_back(read_stage_material(s, unit, entity, sublayer, st));
    return h;
  }
};

TEST(StageMaterials, ReplacementsAndRemovalsCarryForward) {
  StagedLayers m;
  write_scratch_files(m.s);
  struct Case {
    const char* what;
    History expected;
  };
  const std::vector<Case> layers = {
      {"replaced in stage 2, carried forward", {11, 21, 21, 21, 21}},
      {"removed by code -1 in stage 3, replaced again in 5", {12, 12, 0, 0, 25}},
      {"removal beats a replacement in the same stage", {13, 13, 13, 0, 0}},
      {"first of two replacements applies", {14, 41, 41, 41, 41}},
      {"replacement to material 0 empties it", {15, 0, 0, 0, 0}},
      {"listed by a stage with code +1: kept", {16, 16, 16, 16, 16}},
  };
  for (std::int32_t j = 1; j <= 6; ++j) {
    EXPECT_EQ(m.history(m.s.ScratchUnitA, 1, j), layers[j - 1].expected) << layers[j - 1].what;
  }
  // Soil-element records follow the elements' own sublayers: element 2's second sublayer is layer 1.
  EXPECT_EQ(m.history(m.s.ScratchUnitB, 1, 1), layers[4].expected);
  EXPECT_EQ(m.history(m.s.ScratchUnitB, 2, 1), layers[1].expected);
  EXPECT_EQ(m.history(m.s.ScratchUnitB, 2, 2), layers[0].expected);
}

TEST(StageMaterials, ReadingAllocatesNothing) {
  StagedLayers m;
  const long atStart = g_allocations.load();
  write_scratch_files(m.s);
  ASSERT_GT(g_allocations.load(), atStart) << "the counter must see the store's own allocations";
  std::int64_t sum = 0;
  const long before = g_allocations.load();
  for (int repeat = 0; repeat < 100; ++repeat) {
    for (std::int32_t st = 1; st <= 5; ++st) sum += read_stage_material(m.s, m.s.ScratchUnitA, 1, 2, st);
  }
  EXPECT_EQ(g_allocations.load(), before);
  EXPECT_EQ(sum, 100 * (12 + 12 + 25));
}

TEST(StageMaterials, ReadOutsideTheWrittenRecordsIsAnInternalError) {
  StagedLayers m;
  EXPECT_THROW(read_stage_material(m.s, m.s.ScratchUnitA, 1, 1, 1), std::logic_error);  // nothing written yet
  write_scratch_files(m.s);
  EXPECT_THROW(read_stage_material(m.s, m.s.ScratchUnitA, 1, 1, 6), std::logic_error);
  EXPECT_THROW(read_stage_material(m.s, m.s.ScratchUnitB, 3, 1, 1), std::logic_error);
  close_scratch_files(m.s);
  EXPECT_THROW(read_stage_material(m.s, m.s.ScratchUnitA, 1, 1, 1), std::logic_error);
}

}  // namespace
}  // namespace consol1d
