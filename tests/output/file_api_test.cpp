#include "output/file_api.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <random>

#include "output/temp_dir.hpp"
#include "store/errors.hpp"

namespace consol1d {
namespace {

using ::testing::AllOf;
using testing::file_bytes;
using ::testing::HasSubstr;
using testing::write_file;

// Sets the buffering of files opened from now on and restores the default afterwards.
struct BufferingScope {
  BufferingScope(bool on, std::size_t capacity = CFileMgr::kDefaultBufferCapacity) {
    set_result_buffering(on, capacity);
  }
  ~BufferingScope() { set_result_buffering(true); }
};

std::int32_t open_file(const std::string& name) {
  std::int32_t handle = 8;
  create_result_file(name.data(), handle, static_cast<std::int32_t>(name.size()));
  return handle;
}

std::int64_t size_on_disk(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

class FileApiTest : public testing::TempDirTest {};

TEST_F(FileApiTest, TrailingBlanksTabsAndLineEndsAreCutFromTheName) {
  const std::string suffixes[] = {"   ", "\t", "\r\n", " \t\r\n "};
  for (const std::string& suffix : suffixes) {
    const std::string base = path("r" + std::to_string(suffix.size()) + ".GNP");
    const std::string given = base + suffix + "ignored";
    std::int32_t handle = 8;
    // Only the first (base + suffix) characters count.
    create_result_file(given.data(), handle, static_cast<std::int32_t>(base.size() + suffix.size()));
    close_file(handle);
    EXPECT_EQ(handle, 0);
    EXPECT_TRUE(std::filesystem::exists(base)) << "suffix of " << suffix.size();
    EXPECT_FALSE(std::filesystem::exists(base + suffix));
  }
}

TEST_F(FileApiTest, ANameOfOnlyBlanksIsUsedUnchanged) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  std::int32_t handle = open_file("  ");
  close_file(handle);
  std::filesystem::current_path(previous);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "  "));
}

TEST_F(FileApiTest, AnExistingFileKeepsItsBytesAndLength) {
  for (const bool buffered : {true, false}) {
    BufferingScope scope(buffered);
    const std::string name = path(buffered ? "buffered.bin" : "direct.bin");
    std::vector<unsigned char> old(100);
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<unsigned char>(i + 1);
    write_file(name, old);

    std::int32_t handle = open_file(name);
    set_file_position(handle, 0, 0);
    write_bytes(handle, "ABCD", 4);
    close_file(handle);

    std::vector<unsigned char> expected = old;
    std::memcpy(expected.data(), "ABCD", 4);
    EXPECT_EQ(file_bytes(name), expected);
  }
}

// The offset is assembled from an unsigned low word and a signed high word.
TEST_F(FileApiTest, OffsetsBeyond32BitsAreReachedThroughTheHighWord) {
  struct Case {
    std::int32_t low, high;
    std::int64_t offset;
  };
  const Case cases[] = {
      {8, 1, (std::int64_t{1} << 32) + 8},
      {INT32_MIN, 0, std::int64_t{1} << 31},
      {-1, 1, (std::int64_t{1} << 33) - 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = path("sparse" + std::to_string(++n) + ".bin");
    std::int32_t handle = open_file(name);
    set_file_position(handle, c.low, c.high);
    write_bytes(handle, "WXYZ", 4);
    char back[4] = {};
    set_file_position(handle, c.offset);
    read_bytes(handle, back, 4);
    EXPECT_EQ(std::string(back, 4), "WXYZ");
    close_file(handle);

    EXPECT_EQ(size_on_disk(name), c.offset + 4);
    const int fd = ::open(name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char on_disk[4] = {};
    EXPECT_EQ(::pread(fd, on_disk, 4, static_cast<off_t>(c.offset)), 4);
    ::close(fd);
    EXPECT_EQ(std::string(on_disk, 4), "WXYZ");
    std::filesystem::remove(name);
  }
}

TEST_F(FileApiTest, AppendedValuesStayInMemoryUntilClose) {
  const std::string name = path("behind.bin");
  std::int32_t handle = open_file(name);
  for (int i = 0; i < 100; ++i) {
    const double v = i;
    set_file_position(handle, std::int64_t{8} * i);
    write_bytes(handle, &v, 8);
  }
  EXPECT_EQ(size_on_disk(name), 0);  // no write reached the file yet
  double back = 0;
  set_file_position(handle, std::int64_t{8} * 42);
  read_bytes(handle, &back, 8);
  EXPECT_EQ(back, 42.0);
  close_file(handle);
  EXPECT_EQ(size_on_disk(name), 800);
}

// Positioned writes that go forwards, backwards, overlap and leave holes, with reads in between,
// against an in-memory model of the file; each buffer capacity must give the model's bytes.
TEST_F(FileApiTest, BufferedWritingGivesTheBytesOfDirectWriting) {
  const std::size_t capacities[] = {0, 1, 8, 64, 1000, CFileMgr::kDefaultBufferCapacity};
  for (const std::size_t capacity : capacities) {
    BufferingScope scope(capacity > 0, capacity);
    const std::string name = path("random" + std::to_string(capacity) + ".bin");
    std::vector<unsigned char> model(128, 0xEE);  // an older file that must not be truncated
    write_file(name, model);

    std::mt19937 rng(20240611);
    std::int32_t handle = open_file(name);
    std::int64_t pos = 0;
    for (int op = 0; op < 3000; ++op) {
      const auto kind = rng() % 10;
      if (kind < 5) {  // append one value where the last write ended
        unsigned char v[8];
        for (auto& b : v) b = static_cast<unsigned char>(rng());
        set_file_position(handle, pos);
        write_bytes(handle, v, 8);
        if (model.size() < static_cast<std::size_t>(pos) + 8) model.resize(static_cast<std::size_t>(pos) + 8, 0);
        std::memcpy(model.data() + pos, v, 8);
        pos += 8;
      } else if (kind < 8) {  // a write anywhere, possibly past the end (a hole)
        pos = static_cast<std::int64_t>(rng() % (model.size() + 50));
        std::vector<unsigned char> v(1 + rng() % 90);
        for (auto& b : v) b = static_cast<unsigned char>(rng());
        set_file_position(handle, pos);
        write_bytes(handle, v.data(), static_cast<std::int32_t>(v.size()));
        if (model.size() < pos + v.size()) model.resize(pos + v.size(), 0);
        std::memcpy(model.data() + pos, v.data(), v.size());
        pos += static_cast<std::int64_t>(v.size());
      } else {  // read back some of what is there
        const std::size_t at = rng() % model.size();
        const std::size_t count = std::min<std::size_t>(1 + rng() % 40, model.size() - at);
        std::vector<unsigned char> back(count);
        set_file_position(handle, static_cast<std::int64_t>(at));
        read_bytes(handle, back.data(), static_cast<std::int32_t>(count));
        ASSERT_TRUE(std::equal(back.begin(), back.end(), model.begin() + static_cast<std::ptrdiff_t>(at)))
            << "capacity " << capacity << ", operation " << op;
      }
    }
    close_file(handle);
    EXPECT_EQ(file_bytes(name), model) << "capacity " << capacity;
  }
}

TEST_F(FileApiTest, CreateFailuresNameTheFileAndTheReason) {
  std::filesystem::create_directory(dir_ / "folder");
  struct Case {
    std::string name, reason;
  };
  const Case cases[] = {
      {path("no-such-folder/R_title.GNP"), std::strerror(ENOENT)},
      {path("folder"), std::strerror(EISDIR)},
  };
  for (const Case& c : cases) {
    std::int32_t handle = 8;
    try {
      create_result_file(c.name.data(), handle, static_cast<std::int32_t>(c.name.size()));
      ADD_FAILURE() << "created " << c.name;
    } catch (const OutputError& e) {
      EXPECT_THAT(e.what(), AllOf(HasSubstr(c.name), HasSubstr(c.reason)));
    }
    EXPECT_EQ(handle, -1);
    EXPECT_FALSE(file_manager().is_open(handle));
  }
}

TEST_F(FileApiTest, AFullDeviceFailsAtTheWriteOrAtTheFlush) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const bool buffered : {true, false}) {
    BufferingScope scope(buffered);
    std::int32_t handle = open_file("/dev/full");
    set_file_position(handle, std::int64_t{0});
    try {
      write_bytes(handle, "DPBM", 4);
      close_file(handle);  // the buffered bytes meet the full device here
      ADD_FAILURE() << "no failure reported, buffered = " << buffered;
    } catch (const OutputError& e) {
      EXPECT_THAT(e.what(), AllOf(HasSubstr("/dev/full"), HasSubstr(std::strerror(ENOSPC))));
    }
    abandon_file(handle);
    EXPECT_EQ(handle, 0);
  }
}

TEST_F(FileApiTest, MisuseIsReportedNotIgnored) {
  const std::string name = path("short.bin");
  write_file(name, {1, 2, 3, 4});
  std::int32_t handle = open_file(name);
  char back[8];
  set_file_position(handle, std::int64_t{2});
  EXPECT_THROW(read_bytes(handle, back, 8), OutputError);  // only 2 bytes left
  EXPECT_THROW(set_file_position(handle, std::int64_t{-1}), OutputError);
  close_file(handle);
  EXPECT_THROW(write_bytes(handle, "x", 1), OutputError);  // closed
  std::int32_t never_opened = 8;
  EXPECT_THROW(set_file_position(never_opened, std::int64_t{0}), OutputError);
}

// A file-size limit makes the system accept part of a write and refuse the rest: the short write
// is reported, and abandoning the file cuts it where this session's bytes end, so nothing of the
// older, longer file beyond it survives.
TEST_F(FileApiTest, AShortWriteIsReportedAndAbandonCutsWhereTheBytesStop) {
  const std::string name = path("limited.bin");
  write_file(name, std::vector<unsigned char>(50, 'x'));
  BufferingScope scope(false);
  std::int32_t handle = open_file(name);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 10;
  auto* previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::vector<unsigned char> data(30, 'n');
  set_file_position(handle, std::int64_t{0});
  try {
    write_bytes(handle, data.data(), 30);
    ADD_FAILURE() << "short write not reported";
  } catch (const OutputError& e) {
    EXPECT_THAT(e.what(), AllOf(HasSubstr(name), HasSubstr(std::strerror(EFBIG))));
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  abandon_file(handle);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(file_bytes(name), std::vector<unsigned char>(10, 'n'));
}

TEST_F(FileApiTest, AbandonCutsAtTheFurthestByteWritten) {
  const std::string name = path("abandon.bin");
  write_file(name, std::vector<unsigned char>(100, 'o'));
  std::int32_t handle = open_file(name);
  set_file_position(handle, std::int64_t{40});
  write_bytes(handle, "late", 4);
  set_file_position(handle, std::int64_t{0});
  write_bytes(handle, "early", 5);  // the furthest byte written stays at 44
  abandon_file(handle);
  std::vector<unsigned char> expected(44, 'o');
  std::memcpy(expected.data(), "early", 5);
  std::memcpy(expected.data() + 40, "late", 4);
  EXPECT_EQ(file_bytes(name), expected);
}

std::int64_t allocated_bytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

// Space reserved ahead of the writes never shows in the file: not in its size or bytes while it is written,
// and not as blocks left allocated after it is closed or abandoned short of the reserved end.
TEST_F(FileApiTest, ReservedSpaceNeverChangesTheFileAndIsGivenBackWhenNotWritten) {
  constexpr std::int64_t kReserved = std::int64_t{64} << 20;
  for (const bool abandon : {false, true}) {
    const std::string name = path(abandon ? "abandoned.bin" : "closed.bin");
    write_file(name, std::vector<unsigned char>(10, 'o'));
    std::int32_t handle = open_file(name);
    file_manager().reserve(handle, 4, kReserved);
    EXPECT_EQ(size_on_disk(name), 10);
    set_file_position(handle, std::int64_t{4});
    write_bytes(handle, "new", 3);
    if (abandon) {
      abandon_file(handle);
    } else {
      close_file(handle);
    }
    const std::vector<unsigned char> expected =
        abandon ? std::vector<unsigned char>{'o', 'o', 'o', 'o', 'n', 'e', 'w'}
                : std::vector<unsigned char>{'o', 'o', 'o', 'o', 'n', 'e', 'w', 'o', 'o', 'o'};
    EXPECT_EQ(file_bytes(name), expected) << (abandon ? "abandoned" : "closed");
    // A file system without the allocation call reserves nothing; one with it must have released it.
    EXPECT_LT(allocated_bytes(name), kReserved / 2) << (abandon ? "abandoned" : "closed");
  }
}

}  // namespace
}  // namespace consol1d
