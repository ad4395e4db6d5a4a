/*
 * Loads a binary file into memory and hands out its records through a cursor, and builds the same
 * framing in the other direction. A call to begin() checks both lengths of a record before an item
 * is taken, the item readers then move pos_ forward within the bounds it set, and end() jumps past
 * the trailing length. The item readers call need() first, which keeps their byte copies inside
 * the record. Failures surface as InputReadError with the file name in the message.
 */
#include "input/record_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "store/errors.hpp"

namespace consol1d {

namespace {

std::int32_t load_i32(const unsigned char* p) {
  // Assembled by shifts, so the result does not depend on the byte order of the host: bytes 44, 1,
  // 0, 0 give 44 + 256 = 300.
  const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                          (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  std::int32_t v;
  std::memcpy(&v, &u, 4);
  return v;
}

void store_u32(std::vector<unsigned char>& out, std::uint32_t u) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

}  // namespace

RecordReader::RecordReader(std::vector<unsigned char> bytes, std::string name)
    : bytes_(std::move(bytes)), name_(std::move(name)) {}

RecordReader RecordReader::open_file(const std::string& path) {
  // The whole file is read at once: a file that is cut, replaced or removed later in the run no longer
  // matters, and a read failure is reported here with the system's reason.
  int fd = -1;
  // A signal can interrupt the call before the file is open; that is not a failure, so it is tried
  // again.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw InputReadError(path + ": cannot open the input file: " + std::strerror(errno));
  struct stat st {};
  // A folder can be opened read-only without error, so it is caught here, where the message can
  // say what is wrong.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw InputReadError(path + ": cannot read the input file: it is a folder, not a file");
  }
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close() may overwrite errno before the message is built.
      const int error_number = errno;
      ::close(fd);
      throw InputReadError(path + ": cannot read the input file after " + std::to_string(bytes.size()) +
                           " bytes: " + std::strerror(error_number));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return RecordReader(std::move(bytes), path);
}

void RecordReader::begin(std::string where) {
  // A record still open is closed first, so that pos_ stands on a leading length and not on item
  // data.
  if (inRecord_) end();
  where_ = std::move(where);
  const auto size = static_cast<std::int64_t>(bytes_.size());
  if (pos_ >= size) throw InputReadError(name_ + ": " + where_ + ": end of file, the record is missing");
  if (size - pos_ < 4) throw InputReadError(name_ + ": " + where_ + ": end of file inside a record length");
  const std::int32_t len = load_i32(&bytes_[pos_]);
  if (len < 0) {
    throw InputReadError(name_ + ": " + where_ + ": broken record frame at byte " + std::to_string(pos_) + " (length " +
                         std::to_string(len) + ")");
  }
  // The 8 covers both lengths. With 12 bytes left a length of 4 just fits (12 - 8 = 4); with 4 to
  // 7 left the difference is negative and even an empty record fails, so the trailing length read
  // below stays inside the buffer.
  if (size - pos_ - 8 < len) {
    throw InputReadError(name_ + ": " + where_ + ": end of file inside the record (length " + std::to_string(len) +
                         ", " + std::to_string(size - pos_ - 4) + " bytes left)");
  }
  if (load_i32(&bytes_[pos_ + 4 + len]) != len) {
    throw InputReadError(name_ + ": " + where_ + ": broken record frame at byte " + std::to_string(pos_) +
                         " (leading and trailing lengths differ)");
  }
  // The cursor moves only after the whole frame has passed, so a begin() that throws leaves pos_
  // at the leading length.
  recordStart_ = pos_ + 4;
  recordEnd_ = recordStart_ + len;
  pos_ = recordStart_;
  inRecord_ = true;
}

void RecordReader::end() {
  if (!inRecord_) return;
  pos_ = recordEnd_ + 4;
  inRecord_ = false;
}

void RecordReader::check_next_record(std::string where, std::string_view item, std::size_t size) {
  if (inRecord_) end();
  // The check really begins the record, then puts the cursor and label back so that the next
  // begin() reads the same frame again.
  const std::int64_t at = pos_;
  const std::string saved = where_;
  begin(std::move(where));
  need(size, item);
  pos_ = at;
  inRecord_ = false;
  where_ = saved;
}

std::int64_t RecordReader::file_bytes_after_record() const {
  const auto size = static_cast<std::int64_t>(bytes_.size());
  // Inside a record the count starts after its trailing length, wherever the item cursor stands.
  const std::int64_t from = inRecord_ ? recordEnd_ + 4 : pos_;
  return size > from ? size - from : 0;
}

void RecordReader::need(std::size_t n, std::string_view item) {
  if (!inRecord_)
    throw InputReadError(name_ + ": " + where_ + ": item " + std::string(item) + " read outside a record");
  if (recordEnd_ - pos_ < static_cast<std::int64_t>(n)) {
    throw InputReadError(name_ + ": " + where_ + ": record too short for item " + std::string(item) + " (" +
                         std::to_string(recordEnd_ - recordStart_) + " bytes)");
  }
}

std::int32_t RecordReader::i32(std::string_view item) {
  need(4, item);
  const std::int32_t v = load_i32(&bytes_[pos_]);
  pos_ += 4;
  return v;
}

double RecordReader::r64(std::string_view item) {
  need(8, item);
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(bytes_[pos_ + i]) << (8 * i);
  double v;
  std::memcpy(&v, &u, 8);
  pos_ += 8;
  return v;
}

void RecordReader::text(char* dst, std::size_t n, std::string_view item) {
  need(n, item);
  std::memcpy(dst, &bytes_[pos_], n);
  pos_ += static_cast<std::int64_t>(n);
}

RecordWriter& RecordWriter::i32(std::int32_t v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  store_u32(current_, u);
  return *this;
}

RecordWriter& RecordWriter::r64(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  // Lowest byte first, the order in which RecordReader::r64 puts the bits together again.
  for (int i = 0; i < 8; ++i) current_.push_back(static_cast<unsigned char>(u >> (8 * i)));
  return *this;
}

RecordWriter& RecordWriter::text(std::string_view s, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) current_.push_back(static_cast<unsigned char>(i < s.size() ? s[i] : ' '));
  return *this;
}

RecordWriter& RecordWriter::raw(const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  current_.insert(current_.end(), b, b + n);
  return *this;
}

RecordWriter& RecordWriter::end_record() {
  // The length is known only now, which is why items collect in current_ first. One i32 gives 4 +
  // 4 + 4 = 12 bytes in out_.
  const auto len = static_cast<std::uint32_t>(current_.size());
  store_u32(out_, len);
  out_.insert(out_.end(), current_.begin(), current_.end());
  store_u32(out_, len);
  current_.clear();
  return *this;
}

}  // namespace consol1d
