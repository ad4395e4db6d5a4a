// RecordReader: reads the length-framed records of a binary input file one at a time.
// Each record is a 4-byte little-endian length L, L data bytes and L again. Items of one read are taken
// from one record in order; bytes after the last item are skipped when the record ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/fixed_text.hpp"

namespace consol1d {

class RecordReader {
 public:
  // Takes the whole file content; name is used in messages.
  RecordReader(std::vector<unsigned char> bytes, std::string name);
  // Reads the file at path; throws InputReadError when it cannot be opened or read.
  static RecordReader open_file(const std::string& path);

  // Starts the next record. where names it for messages ("record 2.9 (soil layer 3)").
  // Throws InputReadError at the end of the file or on a broken frame.
  void begin(std::string where);
  // Ends the current record, skipping bytes after the last item read.
  void end();
  // Checks, without taking it, that the next record exists and holds at least size bytes for item; throws
  // the InputReadError that begin() and reading item would throw.
  void check_next_record(std::string where, std::string_view item, std::size_t size);

  std::int32_t i32(std::string_view item);
  double r64(std::string_view item);
  void text(char* dst, std::size_t n, std::string_view item);
  template <std::size_t N>
  FixedText<N> text(std::string_view item) {
    FixedText<N> t;
    text(t.data(), N, item);
    return t;
  }

  // Data bytes of the current record not yet taken.
  std::int64_t record_bytes_left() const { return recordEnd_ - pos_; }
  // Bytes of the file after the current record (or after the position, between records).
  std::int64_t file_bytes_after_record() const;
  // The most records the rest of the file can still hold (every record takes at least 8 bytes).
  std::int64_t max_records_left() const { return file_bytes_after_record() / 8; }
  bool at_end() const { return !inRecord_ && pos_ >= static_cast<std::int64_t>(bytes_.size()); }

  const std::string& where() const { return where_; }
  const std::string& name() const { return name_; }
  std::int64_t offset() const { return pos_; }

 private:
  void need(std::size_t n, std::string_view item);

  std::vector<unsigned char> bytes_;
  std::string name_;
  std::string where_;
  std::int64_t pos_ = 0;
  std::int64_t recordStart_ = 0;
  std::int64_t recordEnd_ = 0;
  bool inRecord_ = false;
};

// RecordWriter: builds a record-framed byte stream (for tools and tests).
class RecordWriter {
 public:
  RecordWriter& i32(std::int32_t v);
  RecordWriter& r64(double v);
  RecordWriter& text(std::string_view s, std::size_t width);  // blank-padded / cut to width
  RecordWriter& raw(const void* p, std::size_t n);
  // Closes the record assembled so far and appends it with its two length frames.
  RecordWriter& end_record();
  const std::vector<unsigned char>& bytes() const { return out_; }
  std::vector<unsigned char> take() { return std::move(out_); }

 private:
  std::vector<unsigned char> current_;
  std::vector<unsigned char> out_;
};

}  // namespace consol1d
