// The sections of the input file, one reader per section (or part of one), in file order. Each reads
// its records into the model store, allocates the arrays a count sizes right after the count, and
// checks the references whose bounding count it reads.
#pragma once

#include <cstdint>
#include <string_view>

#include "input/record_reader.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// Records that frame every section: tag, name and block tag, kept in store.Extras.
void read_section_tag(ModelStore& store, RecordReader& in, std::string_view label);
void read_section_name(ModelStore& store, RecordReader& in, std::string_view label);
void read_block_tag(ModelStore& store, RecordReader& in, std::string_view label);

void read_head(ModelStore& store, RecordReader& in);
void read_nodes(ModelStore& store, RecordReader& in);
// Section 2 up to the block tag after the embankment outlines; the input check may stop the run there.
void read_embankments(ModelStore& store, RecordReader& in);
// The rest of section 2: calculation points, soil layers and edges, then every edge reference.
void read_points_layers_edges(ModelStore& store, RecordReader& in);
void read_surface_loads(ModelStore& store, RecordReader& in);
void read_stages(ModelStore& store, RecordReader& in);
// Materials, then every material reference (embankments, layers, replacements).
void read_materials(ModelStore& store, RecordReader& in);
// Ground-improvement sets, then every layer's improvement reference.
void read_improvements(ModelStore& store, RecordReader& in);
// Section 7 after its tag: the three curve sets, then the materials' curve references.
void read_curves(ModelStore& store, RecordReader& in);
void read_options(ModelStore& store, RecordReader& in);
void read_water_table(ModelStore& store, RecordReader& in);
// Section 10 after its tag: constants, units, calculation options and traffic records.
void read_constants(ModelStore& store, RecordReader& in);
void read_end(ModelStore& store, RecordReader& in);

// Real stage times become whole days by truncation toward zero. NaN and values beyond the int32
// range give INT32_MIN, the integer-indefinite value of the hardware conversion, instead of undefined
// behaviour.
std::int32_t truncate_to_int32(double v);

}  // namespace consol1d
