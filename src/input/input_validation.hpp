// Checks the input reader applies while it reads, so that no count, entity number or reference from
// the file can size an array beyond reason or index outside one. Each failure throws InputError with
// a one-line message naming the record, the entity and the offending value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/record_reader.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// Bytes every record takes besides its items: the leading and the trailing length.
inline constexpr std::int64_t kRecordFrameBytes = 8;

// "record 2.4", "record 2.9 (soil layer 3)".
std::string record_name(std::string_view label);
std::string record_name(std::string_view label, std::string_view entity, std::int64_t number);

// A count must not be negative.
void check_not_negative(std::string_view where, std::string_view name, std::int64_t value);
// The records a count announces, bytesNeeded in all, must fit in the file after the current record.
void check_records_fit(const RecordReader& in, std::string_view what, std::int64_t bytesNeeded);
// A count: not negative, and count records of at least minRecordBytes each fit in the rest of the file.
void check_count(const RecordReader& in, std::string_view name, std::int32_t count, std::int64_t minRecordBytes);
// Reads a record that holds one count and checks it as above.
std::int32_t read_count(RecordReader& in, std::string where, std::string_view name, std::int64_t minRecordBytes);

// The entity number k a record carries must be its position in the block.
void check_entity_number(std::string_view where, std::int32_t k, std::int32_t position);
// A list length must lie in 0..capacity; capacityText says what bounds it.
void check_capacity(std::string_view where, std::string_view name, std::int32_t value, std::int64_t capacity,
                    std::string_view capacityText);
// A reference must name an entity 1..count; when zeroNote is not empty, 0 is accepted too (zeroNote
// says what 0 means).
void check_reference(std::string_view where, std::string_view noun, std::int64_t value, std::int64_t count,
                     std::string_view pluralNoun, std::string_view zeroNote = {});

// Bytes the model store would hold for the counts read so far, with pendingCurveCells more curve
// values about to be allocated. Generous by design; see the formula in the source.
double estimate_store_bytes(const ModelStore& store, std::int64_t pendingCurveCells = 0);
// Throws when estimate_store_bytes exceeds kInputMemoryBudget; cause names the count just read.
void check_memory_budget(const ModelStore& store, std::string_view where, std::string_view cause,
                         std::int64_t pendingCurveCells = 0);

// Message text of a real value.
std::string format_real(double v);

}  // namespace consol1d
