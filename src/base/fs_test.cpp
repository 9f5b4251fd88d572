#include "base/fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/path.h"

namespace nuv::fs {
namespace {

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::string> d = MkdirTemp("nuv-fs-");
    ASSERT_TRUE(d.ok());
    // Resolve the temporary root itself so expectations are physical paths.
    dir_ = *EvalSymlinks(*d);
  }
  void TearDown() override { EXPECT_FALSE(RemoveAll(dir_)); }
  std::string P(const std::string& rel) const { return dir_ + "/" + rel; }
  std::string dir_;
};

TEST_F(FsTest, ReadErrorsArePathErrors) {
  Result<std::string> r = ReadFile(P("missing"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "open " + P("missing") + ": no such file or directory");
  EXPECT_TRUE(r.error().IsNotExist());
  EXPECT_EQ(ReadFile(dir_).error().text(), "read " + dir_ + ": is a directory");
  EXPECT_EQ(Stat(P("missing")).error().text(), "stat " + P("missing") + ": no such file or directory");
  EXPECT_FALSE(Exists(P("missing")));
}

// A FIFO without a writer, a device that never ends and a terminal-like
// device are refused at once instead of blocking or reading without end.
TEST_F(FsTest, ReadRefusesSpecialFilesWithoutBlocking) {
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
  const std::string fifo = P("fifo");
  for (const std::string& p : {fifo, std::string("/dev/zero"), std::string("/dev/null"), std::string("/dev/tty")}) {
    if (p == "/dev/tty" && !Exists(p)) continue;
    Result<std::string> r = ReadFile(p);
    ASSERT_FALSE(r.ok()) << p;
    if (r.error().text().find("open ") != 0) {
      EXPECT_EQ(r.error().text(), "read " + p + ": not a regular file");
    }
    EXPECT_FALSE(r.error().IsNotExist());
    EXPECT_FALSE(ReadHead(p, 16).ok()) << p;
  }
}

TEST_F(FsTest, ReadFileCap) {
  ASSERT_FALSE(WriteFile(P("f"), "hello", 0644));
  EXPECT_EQ(*ReadFile(P("f"), 5), "hello");
  Result<std::string> r = ReadFile(P("f"), 4);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "read " + P("f") + ": file too large");
  // A regular file whose reported size is 0 but which has content is capped while reading.
  if (Exists("/proc/self/status")) {
    EXPECT_EQ(ReadFile("/proc/self/status", 4).error().text(), "read /proc/self/status: file too large");
  }
}

TEST_F(FsTest, WriteAndRead) {
  ASSERT_FALSE(WriteFile(P("f"), "hello", 0644));
  EXPECT_EQ(*ReadFile(P("f")), "hello");
  EXPECT_EQ(*ReadHead(P("f"), 3), "hel");
  EXPECT_EQ(*ReadHead(P("f"), 100), "hello");
  Result<FileInfo> fi = Stat(P("f"));
  ASSERT_TRUE(fi.ok());
  EXPECT_TRUE(fi->exists && fi->is_regular && !fi->is_dir);
  EXPECT_EQ(fi->size, 5u);
}

TEST_F(FsTest, WriteFileAtomicAppliesExactModeAndLeavesNoTemp) {
  const mode_t old = ::umask(077);
  for (mode_t mode : {mode_t{0600}, mode_t{0644}, mode_t{0666}}) {
    ASSERT_FALSE(WriteFileAtomic(P("cfg.json"), "{}\n", mode, /*sync=*/true));
    EXPECT_EQ(Stat(P("cfg.json"))->mode, mode);
    EXPECT_EQ(*ReadFile(P("cfg.json")), "{}\n");
    EXPECT_FALSE(Exists(P("cfg.json.tmp")));
  }
  ::umask(old);
}

TEST_F(FsTest, WriteFileAtomicReplacesAPlantedTempLink) {
  ASSERT_FALSE(WriteFile(P("victim"), "keep", 0644));
  ASSERT_FALSE(Symlink(P("victim"), P("cfg.tmp")));
  ASSERT_FALSE(WriteFileAtomic(P("cfg"), "new", 0600));
  EXPECT_EQ(*ReadFile(P("victim")), "keep");
  EXPECT_EQ(*ReadFile(P("cfg")), "new");
  EXPECT_FALSE(Lstat(P("cfg"))->is_symlink);
}

TEST_F(FsTest, WriteFileAtomicFailures) {
  Error err = WriteFileAtomic(P("nodir/x"), "a", 0644);
  EXPECT_EQ(err.text(), "open " + P("nodir/x.tmp") + ": no such file or directory");
  // Renaming over a non-empty directory fails; the temporary file stays only on request.
  ASSERT_FALSE(MkdirAll(P("d/sub"), 0755));
  err = WriteFileAtomic(P("d"), "a", 0644);
  EXPECT_TRUE(err);
  EXPECT_EQ(err.text().rfind("rename " + P("d.tmp") + " " + P("d") + ": ", 0), 0u) << err.text();
  EXPECT_FALSE(Exists(P("d.tmp")));
  EXPECT_TRUE(WriteFileAtomic(P("d"), "a", 0644, false, /*keep_tmp_on_error=*/true));
  EXPECT_TRUE(Exists(P("d.tmp")));
}

TEST_F(FsTest, DirectoriesAndRemoval) {
  ASSERT_FALSE(MkdirAll(P("a/b/c"), 0755));
  ASSERT_FALSE(MkdirAll(P("a/b/c/"), 0755));
  ASSERT_FALSE(WriteFile(P("a/b/f"), "", 0644));
  EXPECT_EQ(MkdirAll(P("a/b/f/g"), 0755).text(), "mkdir " + P("a/b/f") + ": not a directory");
  EXPECT_EQ(*ReadDir(P("a/b")), (std::vector<std::string>{"c", "f"}));
  EXPECT_EQ(ReadDir(P("a/b/f")).error().text(), "open " + P("a/b/f") + ": not a directory");
  EXPECT_EQ(Remove(P("a")).text(), "remove " + P("a") + ": directory not empty");
  EXPECT_EQ(Remove(P("zz")).text(), "remove " + P("zz") + ": no such file or directory");
  ASSERT_FALSE(Rename(P("a/b/f"), P("g")));
  EXPECT_EQ(Rename(P("a/b/f"), P("h")).text(),
            "rename " + P("a/b/f") + " " + P("h") + ": no such file or directory");
  ASSERT_FALSE(Chmod(P("g"), 0600));
  EXPECT_EQ(Stat(P("g"))->mode, 0600u);
  EXPECT_FALSE(RemoveAll(P("a")));
  EXPECT_FALSE(Exists(P("a")));
  EXPECT_FALSE(RemoveAll(P("a")));
}

TEST_F(FsTest, Symlinks) {
  ASSERT_FALSE(MkdirAll(P("real/a/b"), 0755));
  ASSERT_FALSE(WriteFile(P("real/a/file"), "x", 0644));
  ASSERT_FALSE(Symlink("real", P("rel")));        // relative target
  ASSERT_FALSE(Symlink(P("real/a"), P("abs")));  // absolute target
  ASSERT_FALSE(Symlink("rel/a/b", P("chain")));  // through another link
  ASSERT_FALSE(Symlink("loop2", P("loop1")));
  ASSERT_FALSE(Symlink("loop1", P("loop2")));
  EXPECT_EQ(*Readlink(P("rel")), "real");
  EXPECT_EQ(Readlink(P("real")).error().text(), "readlink " + P("real") + ": invalid argument");
  EXPECT_TRUE(Lstat(P("rel"))->is_symlink);
  EXPECT_FALSE(Stat(P("rel"))->is_symlink);
  EXPECT_TRUE(Stat(P("rel"))->is_dir);
  EXPECT_EQ(Symlink("x", P("rel")).text(), "symlink x " + P("rel") + ": file exists");

  EXPECT_EQ(*EvalSymlinks(P("rel/a/b")), P("real/a/b"));
  EXPECT_EQ(*EvalSymlinks(P("abs/b/")), P("real/a/b"));
  EXPECT_EQ(*EvalSymlinks(P("chain")), P("real/a/b"));
  EXPECT_EQ(*EvalSymlinks(P("abs/..")), P("real"));  // ".." after a link is physical
  EXPECT_EQ(*EvalSymlinks(P("./real//a/./b")), P("real/a/b"));
  EXPECT_EQ(EvalSymlinks(P("real/missing/x")).error().text(),
            "lstat " + P("real/missing") + ": no such file or directory");
  EXPECT_EQ(EvalSymlinks(P("real/a/file/x")).error().text(), "not a directory");
  EXPECT_EQ(EvalSymlinks(P("loop1")).error().text(), "EvalSymlinks: too many links");

  // A relative argument gives a relative result.
  Result<std::string> wd = Getwd();
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  EXPECT_EQ(*EvalSymlinks("chain/../b"), "real/a/b");
  EXPECT_EQ(*EvalSymlinks("rel/.."), ".");
  EXPECT_EQ(*EvalSymlinks("real/../.."), "..");
  ASSERT_EQ(::chdir(wd->c_str()), 0);
}

}  // namespace
}  // namespace nuv::fs
