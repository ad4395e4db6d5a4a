// Placeholder until the stage-material store lands.
#include "input/stage_materials.hpp"

namespace consol1d {
void write_scratch_files(ModelStore&) {}
std::int32_t read_stage_material(const ModelStore&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  return 0;
}
void close_scratch_files(ModelStore&) {}
}  // namespace consol1d
