#include "output/file_api.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "store/errors.hpp"

namespace consol1d {

namespace {

CFileMgr g_file_manager;

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

std::string reason(int error_number) { return std::strerror(error_number); }

[[noreturn]] void fail(const std::string& what, const std::string& name, const std::string& why) {
  throw OutputError(what + " " + quoted(name) + ": " + why);
}

std::string at_offset(std::size_t count, std::int64_t offset) {
  return std::to_string(count) + " bytes at offset " + std::to_string(offset) + " of";
}

bool is_trailing_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

CFileMgr::CFileMgr() {
  const char* unbuffered = std::getenv("CONSOL1D_UNBUFFERED");
  if (unbuffered != nullptr && std::string_view(unbuffered) == "1") buffer_capacity_ = 0;
}

CFileMgr::~CFileMgr() {
  for (OpenFile& f : files_) {
    try {
      flush(f);
    } catch (const OutputError&) {
      // The process is ending; there is nobody left to tell.
    }
    ::close(f.fd);
  }
}

CFileMgr& file_manager() { return g_file_manager; }

std::int32_t CFileMgr::create(const std::string& name) {
  // Read and write, create if absent, never truncate: an existing file keeps its bytes beyond the
  // last one written. Other processes may open it for reading meanwhile.
  int fd = -1;
  do {
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail("cannot create or open the file", name, reason(errno));
  OpenFile f;
  f.fd = fd;
  f.name = name;
  f.capacity = buffer_capacity_;
  files_.push_back(std::move(f));
  return fd;
}

bool CFileMgr::is_open(std::int32_t handle) const {
  return std::any_of(files_.begin(), files_.end(), [handle](const OpenFile& f) { return f.fd == handle; });
}

CFileMgr::OpenFile& CFileMgr::file(std::int32_t handle) {
  for (OpenFile& f : files_) {
    if (f.fd == handle) return f;
  }
  throw OutputError("no file is open under handle " + std::to_string(handle) +
                    " (the result file was not created or is already closed)");
}

void CFileMgr::write_through(OpenFile& f, std::int64_t offset, const unsigned char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(f.fd, bytes + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A short write that makes no further progress: the bytes from here on never reached the file.
      f.first_lost = std::min(f.first_lost, offset + static_cast<std::int64_t>(done));
      const std::string why = n < 0 ? reason(errno) : "only " + std::to_string(done) + " bytes could be written";
      fail("cannot write " + at_offset(count, offset) + " the file", f.name, why);
    }
    done += static_cast<std::size_t>(n);
  }
}

void CFileMgr::flush(OpenFile& f) {
  if (f.buffer.empty()) return;
  try {
    write_through(f, f.buffer_start, f.buffer.data(), f.buffer.size());
  } catch (const OutputError&) {
    f.buffer.clear();  // lost: first_lost records where the file stops being this session's
    throw;
  }
  f.buffer.clear();
}

void CFileMgr::close(std::int32_t handle) {
  OpenFile& f = file(handle);
  flush(f);  // on failure the file stays open, so that it can still be abandoned (cut and closed)
  release_reserved(f);
  const int fd = f.fd;
  const std::string name = f.name;
  files_.erase(std::find_if(files_.begin(), files_.end(), [fd](const OpenFile& o) { return o.fd == fd; }));
  if (::close(fd) != 0 && errno != EINTR) fail("cannot close the file", name, reason(errno));
}

void CFileMgr::set_position(std::int32_t handle, std::int64_t offset) {
  OpenFile& f = file(handle);
  if (offset < 0) fail("cannot position at offset " + std::to_string(offset) + " in the file", f.name, reason(EINVAL));
  f.position = offset;
}

void CFileMgr::write(std::int32_t handle, const void* buffer, std::int32_t count) {
  OpenFile& f = file(handle);
  if (count < 0) fail("cannot write " + std::to_string(count) + " bytes to the file", f.name, reason(EINVAL));
  if (count == 0) return;
  const auto n = static_cast<std::size_t>(count);
  const std::int64_t start = f.position;
  if (start > INT64_MAX - count) fail("cannot write " + at_offset(n, start) + " the file", f.name, reason(EFBIG));
  const std::int64_t end = start + count;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  f.written_end = std::max(f.written_end, end);
  f.position = end;

  // The buffer holds one contiguous run of bytes, each newer than anything written to that range
  // before. A write inside or right after the run joins it while the run fits the capacity; any other
  // write flushes the run first. Per byte, the file therefore sees writes in the order they were made.
  const std::int64_t run_end = f.buffer_start + static_cast<std::int64_t>(f.buffer.size());
  const bool joins = !f.buffer.empty() && start >= f.buffer_start && start <= run_end &&
                     end - f.buffer_start <= static_cast<std::int64_t>(f.capacity);
  if (joins) {
    // Overwrites what the run already holds, then appends the rest (no zero-filling first).
    const auto at = static_cast<std::size_t>(start - f.buffer_start);
    const std::size_t overlap = std::min(n, f.buffer.size() - at);
    std::memcpy(f.buffer.data() + at, bytes, overlap);
    f.buffer.insert(f.buffer.end(), bytes + overlap, bytes + n);
    return;
  }
  flush(f);
  if (n >= f.capacity) {
    write_through(f, start, bytes, n);
    return;
  }
  if (f.buffer.capacity() < f.capacity) f.buffer.reserve(f.capacity);
  f.buffer_start = start;
  f.buffer.assign(bytes, bytes + n);
}

void CFileMgr::read(std::int32_t handle, void* buffer, std::int32_t count) {
  OpenFile& f = file(handle);
  if (count < 0) fail("cannot read " + std::to_string(count) + " bytes from the file", f.name, reason(EINVAL));
  // Reads are rare (the schedule adjustment reads back a few values); flushing first lets the file
  // answer with every byte written so far.
  flush(f);
  const auto n = static_cast<std::size_t>(count);
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got =
        ::pread(f.fd, bytes + done, n - done, static_cast<off_t>(f.position) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("cannot read " + at_offset(n, f.position) + " the file", f.name, reason(errno));
    if (got == 0) {
      fail("cannot read " + at_offset(n, f.position) + " the file", f.name,
           "the file ends after " + std::to_string(done) + " of them");
    }
    done += static_cast<std::size_t>(got);
  }
  f.position += count;
}

void CFileMgr::reserve(std::int32_t handle, std::int64_t offset, std::int64_t length) {
  OpenFile& f = file(handle);
  if (offset < 0 || length <= 0 || offset > INT64_MAX - length) return;
#ifdef __linux__
  // Buffered writes into blocks allocated beforehand skip the delayed allocation of every page, which
  // takes about as long as copying the bytes. The file keeps its size (blocks beyond the end stay
  // invisible); close and abandon give back what was not written. posix_fallocate is not used: where the
  // file system has no allocation call it writes zeros, twice the I/O.
  int rc = 0;
  do {
    rc = ::fallocate(f.fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length));
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) f.reserved_end = std::max(f.reserved_end, offset + length);
#endif
}

// Blocks reserved beyond the end of the file are freed by cutting it at its own size.
void CFileMgr::release_reserved(OpenFile& f) {
  if (f.reserved_end == 0) return;
  struct stat st {};
  if (::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < f.reserved_end) {
    if (::ftruncate(f.fd, st.st_size) != 0) {
      // The blocks stay allocated until the file is cut or removed; the bytes are unaffected.
    }
  }
  f.reserved_end = 0;
}

void CFileMgr::abandon(std::int32_t handle) {
  if (!is_open(handle)) return;
  OpenFile& f = file(handle);
  try {
    flush(f);
  } catch (const OutputError&) {
    // Whatever did not reach the file is behind first_lost, where the file is cut.
  }
  // Cut after the last byte this session put into the file, so that the tail of an older, longer
  // file (its closing tag above all) cannot make an unfinished file look complete. Never lengthen.
  const std::int64_t cut = std::min(f.written_end, f.first_lost);
  struct stat st {};
  if (::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode) && cut <= st.st_size &&
      (st.st_size > cut || f.reserved_end > cut)) {
    if (::ftruncate(f.fd, static_cast<off_t>(cut)) != 0) {
      // Nothing more can be done on the way out; the caller reports the original failure.
    }
  }
  const int fd = f.fd;
  files_.erase(std::find_if(files_.begin(), files_.end(), [fd](const OpenFile& o) { return o.fd == fd; }));
  ::close(fd);
}

void set_result_buffering(bool on, std::size_t capacity) { file_manager().set_buffer_capacity(on ? capacity : 0); }

void create_result_file(const char* name, std::int32_t& handle, std::int32_t length) {
  std::string path(name, static_cast<std::size_t>(std::max(length, 0)));
  // Cut after the last character that is not blank, tab, CR or LF; a name of only those stays as it is.
  const auto last = std::find_if_not(path.rbegin(), path.rend(), is_trailing_space);
  if (last != path.rend()) path.erase(last.base(), path.end());
  try {
    handle = file_manager().create(path);
  } catch (const OutputError&) {
    handle = -1;
    throw;
  }
}

void close_file(std::int32_t& handle) {
  file_manager().close(handle);
  handle = 0;
}

void set_file_position(std::int32_t handle, std::int32_t low_word, std::int32_t high_word) {
  const std::uint64_t offset =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high_word)) << 32) | static_cast<std::uint32_t>(low_word);
  file_manager().set_position(handle, static_cast<std::int64_t>(offset));
}

void set_file_position(std::int32_t handle, std::int64_t offset) { file_manager().set_position(handle, offset); }

void write_bytes(std::int32_t handle, const void* buffer, std::int32_t count) {
  file_manager().write(handle, buffer, count);
}

void write_chars(std::int32_t handle, const char* chars, std::int32_t count, std::int32_t /*char_length*/) {
  file_manager().write(handle, chars, count);
}

void read_bytes(std::int32_t handle, void* buffer, std::int32_t count) { file_manager().read(handle, buffer, count); }

void abandon_file(std::int32_t& handle) {
  if (!file_manager().is_open(handle)) return;
  file_manager().abandon(handle);
  handle = 0;
}

}  // namespace consol1d
