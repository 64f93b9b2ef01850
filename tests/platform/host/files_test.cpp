#include "platform/host/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class Files : public ::testing::Test {
 protected:
  std::string make(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  support::TestFolder folder_{"cdrwflash-files"};
  const fs::path &dir_ = folder_.path();
  host::Files files_;
};

TEST_F(Files, ReadsBytesAsStoredThenZeroAtTheEnd) {
  const std::string bytes("CR\r\nLF\n\0\x1a\xff", 10);
  auto path = make(dir_ / "image.bin", bytes);
  int h = -1;
  ASSERT_TRUE(files_.open(path.c_str(), h));
  char buffer[16] = {};
  EXPECT_EQ(files_.read(h, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "CR\r\n");
  EXPECT_EQ(files_.read(h, buffer, 16), 6);  // fewer than asked for
  EXPECT_EQ(std::string(buffer, 6), bytes.substr(4));
  EXPECT_EQ(files_.read(h, buffer, 16), 0);
  EXPECT_EQ(files_.read(h, buffer, 16), 0);
}

// A FIFO named as the image would hang an open that waits for a writer: it
// is refused at once, as a device and a folder are.
TEST_F(Files, AFifoADeviceOrAFolderIsRefusedWithoutWaiting) {
  std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &path : {fifo, std::string("/dev/null"), dir_.string()}) {
    int h = -1;
    EXPECT_FALSE(files_.open(path.c_str(), h)) << path;
  }
  EXPECT_EQ(files_.open_count(), 0);
}

TEST_F(Files, SeekIsFromTheStartAndLengthLeavesThePosition) {
  auto path = make(dir_ / "f", "0123456789");
  int h = -1;
  ASSERT_TRUE(files_.open(path.c_str(), h));
  char c = 0;
  files_.seek(h, 7);
  EXPECT_EQ(files_.length(h), 10u);
  ASSERT_EQ(files_.read(h, &c, 1), 1);
  EXPECT_EQ(c, '7');
  files_.seek(h, 2);
  files_.seek(h, 3);  // from the start each time, not from the position
  ASSERT_EQ(files_.read(h, &c, 1), 1);
  EXPECT_EQ(c, '3');
  files_.seek(h, 50);  // past the end: nothing to read
  EXPECT_EQ(files_.read(h, &c, 1), 0);
  files_.seek(h, 0);
  ASSERT_EQ(files_.read(h, &c, 1), 1);
  EXPECT_EQ(c, '0');
}

TEST_F(Files, HandlesAreSeparateAndClosedOnesFail) {
  auto a = make(dir_ / "a", "aaaa");
  auto b = make(dir_ / "b", "bb");
  int ha = -1, hb = -1;
  ASSERT_TRUE(files_.open(a.c_str(), ha));
  ASSERT_TRUE(files_.open(b.c_str(), hb));
  EXPECT_NE(ha, hb);
  EXPECT_GE(ha, host::Files::kFirstHandle);
  EXPECT_EQ(files_.length(ha), 4u);
  EXPECT_EQ(files_.length(hb), 2u);
  files_.close(ha);
  char buffer[4];
  EXPECT_EQ(files_.read(ha, buffer, 4), -1);
  EXPECT_EQ(files_.length(ha), 0u);
  EXPECT_EQ(files_.read(hb, buffer, 4), 2);
  EXPECT_EQ(files_.read(12345, buffer, 4), -1);
  files_.close(hb);
  EXPECT_EQ(files_.open_count(), 0);
}

// Read whole at the open: a file replaced, cut or removed while it is open
// still reads as it was, so what was checked is what is sent.
TEST_F(Files, AnOpenFileKeepsTheBytesItHadAtItsOpen) {
  const std::string bytes = "the checked bytes";
  auto path = make(dir_ / "image.bin", bytes);
  for (int change = 0; change < 3; ++change) {
    SCOPED_TRACE(change);
    make(path, bytes);
    int h = -1;
    ASSERT_TRUE(files_.open(path.c_str(), h));
    if (change == 0) make(path, "other bytes, and more of them");
    if (change == 1) fs::resize_file(path, 3);
    if (change == 2) fs::remove(path);
    char buffer[64] = {};
    EXPECT_EQ(files_.length(h), bytes.size());
    ASSERT_EQ(files_.read(h, buffer, sizeof buffer), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(std::string(buffer, bytes.size()), bytes);
    files_.close(h);
  }
}

// A bad spot: the bytes before it read, then every read that reaches it
// fails; in a file read whole at its open and in one too large for that.
TEST_F(Files, AFileUnreadableFromAByteOnFailsThere) {
  for (uint64_t size : {uint64_t{10}, host::Files::kReadWholeUpTo + 10}) {
    SCOPED_TRACE(size);
    std::string bytes(size, 'x');
    bytes.replace(size - 10, 10, "0123456789");
    auto path = make(dir_ / "image.bin", bytes);
    files_.make_unreadable(path, size - 4);
    int h = -1;
    ASSERT_TRUE(files_.open(path.c_str(), h));
    EXPECT_EQ(files_.length(h), size);
    char buffer[16] = {};
    files_.seek(h, static_cast<uint32_t>(size - 10));
    EXPECT_EQ(files_.read(h, buffer, 4), 4);
    EXPECT_EQ(files_.read(h, buffer, 4), 2);
    EXPECT_EQ(std::string(buffer, 2), "45");
    EXPECT_EQ(files_.read(h, buffer, 4), -1);
    files_.seek(h, static_cast<uint32_t>(size - 2));
    EXPECT_EQ(files_.read(h, buffer, 1), -1);
    files_.seek(h, static_cast<uint32_t>(size - 10));
    EXPECT_EQ(files_.read(h, buffer, 6), 6);
    EXPECT_EQ(std::string(buffer, 6), "012345");
    files_.close(h);
  }
}

TEST_F(Files, OpenFailsForWhatIsNotARegularFile) {
  int h = -1;
  EXPECT_FALSE(files_.open((dir_ / "missing").c_str(), h));
  EXPECT_FALSE(files_.open(dir_.c_str(), h));
  EXPECT_FALSE(files_.open("", h));
  EXPECT_FALSE(files_.open(nullptr, h));
  EXPECT_EQ(files_.open_count(), 0);
}

TEST_F(Files, APathOfTheLimitsLengthIsRefusedNotCut) {
  // A real file whose path is one character short of the limit opens; the
  // same path with one more character is refused even though cutting it
  // would name that file.
  fs::path path = dir_;
  while (path.string().size() + 1 + 200 < DOS_PATH_MAX - 1) path /= std::string(200, 'd');
  std::size_t left = DOS_PATH_MAX - 1 - path.string().size() - 1;
  fs::create_directories(path);
  fs::path file = path / std::string(left, 'f');
  ASSERT_EQ(file.string().size(), static_cast<std::size_t>(DOS_PATH_MAX - 1));
  make(file, "x");
  int h = -1;
  ASSERT_TRUE(files_.open(file.c_str(), h));
  files_.close(h);
  std::string longer = file.string() + "f";
  EXPECT_FALSE(files_.open(longer.c_str(), h));
  std::string far_longer(3 * DOS_PATH_MAX, 'x');
  EXPECT_FALSE(files_.open(far_longer.c_str(), h));
}

}  // namespace
