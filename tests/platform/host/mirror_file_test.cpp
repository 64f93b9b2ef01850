// The files a copy of the screen goes to, as a program run by root opens
// them: a link at the end of the name is not followed, another user's file
// is not emptied, a character device is written as it is.
#include "platform/host/mirror_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MirrorFile : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir_ / "precious") << "root's own\n"; }
  support::TestFolder folder_{"cdrwflash-mirror"};
  const fs::path &dir_ = folder_.path();
};

TEST_F(MirrorFile, ANewFileOrTheUsersOwnIsWrittenFromItsStart) {
  for (const char *name : {"new.txt", "precious"}) {
    std::string why;
    {
      auto out = host::open_mirror_file((dir_ / name).string(), why);
      ASSERT_TRUE(out) << name << ": " << why;
      *out << "row\n";
      out->flush();
    }
    EXPECT_EQ(contents(dir_ / name), "row\n") << name;
  }
}

TEST_F(MirrorFile, ALinkIsNotFollowed) {
  fs::create_symlink(dir_ / "precious", dir_ / "transcript.txt");
  std::string why;
  EXPECT_FALSE(host::open_mirror_file((dir_ / "transcript.txt").string(), why));
  EXPECT_EQ(why, "a link, not followed");
  EXPECT_EQ(contents(dir_ / "precious"), "root's own\n");
}

TEST_F(MirrorFile, AnotherUsersFileIsLeftAsItIs) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  ASSERT_EQ(chown((dir_ / "precious").c_str(), 65534, 65534), 0);
  std::string why;
  EXPECT_FALSE(host::open_mirror_file((dir_ / "precious").string(), why));
  EXPECT_EQ(why, "another user's file");
  EXPECT_EQ(contents(dir_ / "precious"), "root's own\n");
}

TEST_F(MirrorFile, ACharacterDeviceIsWrittenAFifoOrAFolderRefused) {
  std::string why;
  auto out = host::open_mirror_file("/dev/null", why);
  ASSERT_TRUE(out) << why;
  *out << "row\n";
  out->flush();
  EXPECT_TRUE(out->good());
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(host::open_mirror_file((dir_ / "fifo").string(), why));  // no reader: refused, not waited for
  EXPECT_FALSE(host::open_mirror_file(dir_.string(), why));
}

}  // namespace
