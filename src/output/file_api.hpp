// Byte-level file access for the result file: create-or-open by name, absolute 64-bit positioning,
// raw reads and writes, close. The flat entry points forward to one global CFileMgr.
//
// Every failure (create, position, write, read, flush, close) throws OutputError naming the file and
// the system's reason. Writes go through a write-behind buffer per open file: appending value by value
// costs no system call per value, reads see buffered bytes, and the bytes that reach the file are
// exactly those of writing every call straight through. CONSOL1D_UNBUFFERED=1 in the environment (read
// once at start-up) or set_result_buffering(false) writes every call straight through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace consol1d {

// The file manager. It owns, for each handle it opened, what the operating system keeps for an open
// file on other platforms (the file pointer) plus the write-behind buffer; a positioned write API needs
// the pointer kept here.
class CFileMgr {
 public:
  static constexpr std::size_t kDefaultBufferCapacity = std::size_t{1} << 20;

  CFileMgr();
  CFileMgr(const CFileMgr&) = delete;
  CFileMgr& operator=(const CFileMgr&) = delete;
  // Flushes and closes whatever is still open, reporting nothing: the process is ending.
  virtual ~CFileMgr();

  // Opens `name` for reading and writing, creating it if absent and keeping its contents; returns the handle.
  std::int32_t create(const std::string& name);
  // Flushes the buffer and closes; the handle is forgotten even when the close itself fails.
  void close(std::int32_t handle);
  void set_position(std::int32_t handle, std::int64_t offset);
  void write(std::int32_t handle, const void* buffer, std::int32_t count);
  void read(std::int32_t handle, void* buffer, std::int32_t count);
  // Allocates the disk blocks of bytes [offset, offset + length) before they are written, without changing
  // the file's size or bytes. Only a hint: where the file system cannot (or the disk is full) nothing
  // happens and the writes allocate as before.
  void reserve(std::int32_t handle, std::int64_t offset, std::int64_t length);
  // After a failure: flushes what can be flushed, cuts the file after the last byte this session put
  // into it, closes. Reports nothing.
  void abandon(std::int32_t handle);
  bool is_open(std::int32_t handle) const;

  // Buffer capacity of files opened from now on; 0 writes every call straight through.
  void set_buffer_capacity(std::size_t bytes) { buffer_capacity_ = bytes; }

 private:
  struct OpenFile {
    std::int32_t fd = -1;
    std::string name;
    std::int64_t position = 0;  // file pointer: where the next read or write starts
    // End of the furthest byte written since the file was opened, and the lowest offset at which a
    // write did not reach the file (INT64_MAX while none failed): the file is cut at the smaller.
    std::int64_t written_end = 0;
    std::int64_t first_lost = INT64_MAX;
    std::int64_t reserved_end = 0;  // end of the blocks allocated ahead of the writes (0: none)
    std::size_t capacity = 0;
    std::int64_t buffer_start = 0;  // file offset of buffer[0]; the buffer holds one contiguous run
    std::vector<unsigned char> buffer;
  };

  OpenFile& file(std::int32_t handle);
  void flush(OpenFile& f);
  void release_reserved(OpenFile& f);
  void write_through(OpenFile& f, std::int64_t offset, const unsigned char* bytes, std::size_t count);

  std::vector<OpenFile> files_;
  std::size_t buffer_capacity_ = kDefaultBufferCapacity;
};

// The run's one file manager, constructed before main and destroyed at exit.
CFileMgr& file_manager();

// Turns the write-behind buffer on or off for files opened from now on (on by default unless
// CONSOL1D_UNBUFFERED=1); a capacity may be given to exercise buffer boundaries.
void set_result_buffering(bool on, std::size_t capacity = CFileMgr::kDefaultBufferCapacity);

// Copies the first `length` characters of `name`, removes trailing blanks, tabs, carriage returns and
// line feeds (a name made only of those, or empty, is used unchanged), opens it and stores the handle.
// On failure the handle becomes -1 and OutputError is thrown.
void create_result_file(const char* name, std::int32_t& handle, std::int32_t length);
// Closes the file and sets the handle to 0.
void close_file(std::int32_t& handle);
// Absolute position from the start of the file; the 64-bit offset comes as two 32-bit words, low first.
void set_file_position(std::int32_t handle, std::int32_t low_word, std::int32_t high_word);
void set_file_position(std::int32_t handle, std::int64_t offset);
// Writes exactly `count` bytes at the file pointer and advances it.
void write_bytes(std::int32_t handle, const void* buffer, std::int32_t count);
// The same for character data; the buffer's declared character length is not used.
void write_chars(std::int32_t handle, const char* chars, std::int32_t count, std::int32_t char_length);
// Reads exactly `count` bytes at the file pointer and advances it.
void read_bytes(std::int32_t handle, void* buffer, std::int32_t count);
// Abandons the file (see CFileMgr::abandon) and sets the handle to 0; nothing happens when it is not open.
void abandon_file(std::int32_t& handle);

}  // namespace consol1d
