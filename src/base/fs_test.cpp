#include "base/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "base/path.h"

namespace nuv::fs {
namespace {

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::string> d = MkdirTemp("nuv-fs-");
    ASSERT_TRUE(d.Ok());
    // Resolve the temporary root itself so expectations are physical paths.
    dir_ = *EvalSymlinks(*d);
  }
  void TearDown() override { EXPECT_FALSE(RemoveAll(dir_)); }
  std::string P(const std::string& rel) const { return dir_ + "/" + rel; }
  std::string dir_;
};

TEST_F(FsTest, ReadErrorsArePathErrors) {
  Result<std::string> r = ReadFile(P("missing"));
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.error().Text(), "open " + P("missing") + ": no such file or directory");
  EXPECT_TRUE(r.error().IsNotExist());
  EXPECT_EQ(ReadFile(dir_).error().Text(), "read " + dir_ + ": is a directory");
  EXPECT_EQ(Stat(P("missing")).error().Text(), "stat " + P("missing") + ": no such file or directory");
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
    ASSERT_FALSE(r.Ok()) << p;
    if (r.error().Text().find("open ") != 0) {
      EXPECT_EQ(r.error().Text(), "read " + p + ": not a regular file");
    }
    EXPECT_FALSE(r.error().IsNotExist());
    EXPECT_FALSE(ReadHead(p, 16).Ok()) << p;
  }
}

TEST_F(FsTest, ReadFileCap) {
  ASSERT_FALSE(WriteFile(P("f"), "hello", 0644));
  EXPECT_EQ(*ReadFile(P("f"), 5), "hello");
  Result<std::string> r = ReadFile(P("f"), 4);
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.error().Text(), "read " + P("f") + ": file too large");
  // A regular file whose reported size is 0 but which has content is capped while reading.
  if (Exists("/proc/self/status")) {
    EXPECT_EQ(ReadFile("/proc/self/status", 4).error().Text(), "read /proc/self/status: file too large");
  }
}

TEST_F(FsTest, WriteFileToAFifoWithoutAReaderFailsInsteadOfWaiting) {
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
  Error err = WriteFile(P("fifo"), "1", 0600);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.SysErrno(), ENXIO);
}

TEST_F(FsTest, WriteAndRead) {
  ASSERT_FALSE(WriteFile(P("f"), "hello", 0644));
  EXPECT_EQ(*ReadFile(P("f")), "hello");
  EXPECT_EQ(*ReadHead(P("f"), 3), "hel");
  EXPECT_EQ(*ReadHead(P("f"), 100), "hello");
  Result<FileInfo> fi = Stat(P("f"));
  ASSERT_TRUE(fi.Ok());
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
  EXPECT_EQ(err.Text(), "open " + P("nodir/x.tmp") + ": no such file or directory");
  // Renaming over a non-empty directory fails; the temporary file stays only on request.
  ASSERT_FALSE(MkdirAll(P("d/sub"), 0755));
  err = WriteFileAtomic(P("d"), "a", 0644);
  EXPECT_TRUE(err);
  EXPECT_EQ(err.Text().rfind("rename " + P("d.tmp") + " " + P("d") + ": ", 0), 0u) << err.Text();
  EXPECT_FALSE(Exists(P("d.tmp")));
  EXPECT_TRUE(WriteFileAtomic(P("d"), "a", 0644, false, /*keep_tmp_on_error=*/true));
  EXPECT_TRUE(Exists(P("d.tmp")));
}

// A write to a symbolic link lands in the link's final target, beside which
// the temporary file is made; the link stays. A non-empty directory planted
// at "<link>.tmp" beside the link would make a write beside the link fail.
TEST_F(FsTest, WriteFileAtomicWritesThroughSymbolicLinks) {
  ASSERT_FALSE(MkdirAll(P("dotfiles/claude"), 0755));
  ASSERT_FALSE(MkdirAll(P("home/.claude"), 0755));
  ASSERT_FALSE(Symlink(P("dotfiles/claude"), P("home/linkdir")));
  struct Case {
    std::string link;    // relative to the test directory
    std::string stored;  // the link's text
    std::string target;  // the file that must receive the bytes
  };
  const std::vector<Case> cases = {
      {"home/abs.json", P("dotfiles/claude/abs.json"), "dotfiles/claude/abs.json"},
      {"home/rel.json", "../dotfiles/claude/rel.json", "dotfiles/claude/rel.json"},
      {"home/chain.json", "rel.json", "dotfiles/claude/rel.json"},
      // ".." after a linked directory is taken physically, as the kernel does.
      {"home/.claude/settings.json", "../linkdir/../claude/settings.json", "dotfiles/claude/settings.json"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(WriteFile(P(c.target), "old", 0644));
    if (!Lstat(P(c.link))) {
      ASSERT_FALSE(Symlink(c.stored, P(c.link)));
    }
    ASSERT_FALSE(MkdirAll(P(c.link + ".tmp/planted"), 0755));
    EXPECT_EQ(*WriteTarget(P(c.link)), P(c.target)) << c.link;
    ASSERT_FALSE(WriteFileAtomic(P(c.link), "new " + c.link, 0600, /*sync=*/true)) << c.link;
    EXPECT_TRUE(Lstat(P(c.link))->is_symlink) << c.link;
    EXPECT_EQ(*Readlink(P(c.link)), c.stored);
    EXPECT_EQ(*ReadFile(P(c.target)), "new " + c.link);
    EXPECT_EQ(Stat(P(c.target))->mode, 0600u) << c.link;
    EXPECT_FALSE(Exists(P(c.target + ".tmp")));
    ASSERT_FALSE(RemoveAll(P(c.link + ".tmp")));
  }
  EXPECT_EQ(*WriteTarget(P("home/plain.json")), P("home/plain.json"));  // missing: itself
}

TEST_F(FsTest, WriteFileAtomicRefusesDanglingLinks) {
  ASSERT_FALSE(Symlink("gone/x.json", P("dangling")));
  ASSERT_FALSE(Symlink("dangling", P("to-dangling")));
  for (const std::string link : {"dangling", "to-dangling"}) {
    Error err = WriteFileAtomic(P(link), "x", 0600);
    EXPECT_EQ(err.Text(), P(link) + " is a dangling symbolic link (to " + *Readlink(P(link)) +
                              ") \xE2\x80\x94 create its target or remove the link");
    EXPECT_TRUE(Lstat(P(link))->is_symlink);
    EXPECT_FALSE(Exists(P("gone")));
  }
  EXPECT_EQ(*ReadDir(dir_), (std::vector<std::string>{"dangling", "to-dangling"}));
}

// With a snapshot, the rename happens only over the file that was read.
TEST_F(FsTest, WriteFileAtomicChecksTheTargetIsTheFileThatWasRead) {
  const std::string f = P("settings.json");
  // Another writer's change between the read and the write.
  struct Case {
    const char* name;
    bool exists;  // the file exists when read
    std::function<void()> change;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"untouched", true, [] {}, false},
      {"still missing", false, [] {}, false},
      {"replaced by rename", true,
       [&] {
         ASSERT_FALSE(WriteFile(f + ".other", "{\"b\":2}", 0600));
         ASSERT_FALSE(Rename(f + ".other", f));
       },
       true},
      // Same inode, size and modification time: only the bytes tell.
      {"rewritten in place within one clock tick", true,
       [&] {
         auto before = Stat(f);
         ASSERT_TRUE(before.Ok());
         ASSERT_FALSE(WriteFile(f, "{\"b\":2}", 0600));
         const struct timespec times[2] = {{0, UTIME_OMIT}, before->mtime};
         ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
       },
       true},
      {"grown", true, [&] { ASSERT_FALSE(AppendFile(f, " ", 0600)); }, true},
      {"removed", true, [&] { ASSERT_FALSE(Remove(f)); }, true},
      {"created", false, [&] { ASSERT_FALSE(WriteFile(f, "{}", 0600)); }, true},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(RemoveAll(f));
    if (c.exists) {
      ASSERT_FALSE(WriteFile(f, "{\"a\":1}", 0600));
    }
    Result<Snapshot> read = ReadSnapshot(f);
    ASSERT_TRUE(read.Ok()) << c.name;
    EXPECT_EQ(read->exists, c.exists);
    c.change();
    const std::string before = ReadFile(f).value_or("<none>");
    Error err = WriteFileAtomic(f, "{\"mine\":1}", AtomicWrite{0600, true, false, &*read});
    EXPECT_FALSE(Exists(f + ".tmp")) << c.name;
    if (!c.changed) {
      EXPECT_FALSE(err) << c.name << ": " << err.Text();
      EXPECT_EQ(*ReadFile(f), "{\"mine\":1}") << c.name;
      continue;
    }
    EXPECT_TRUE(Is(err, ErrChangedSinceRead)) << c.name << ": " << err.Text();
    EXPECT_EQ(err.Text(), f + ": changed since it was read");
    EXPECT_EQ(ReadFile(f).value_or("<none>"), before) << c.name;
  }
}

TEST_F(FsTest, DirectoriesAndRemoval) {
  ASSERT_FALSE(MkdirAll(P("a/b/c"), 0755));
  ASSERT_FALSE(MkdirAll(P("a/b/c/"), 0755));
  ASSERT_FALSE(WriteFile(P("a/b/f"), "", 0644));
  EXPECT_EQ(MkdirAll(P("a/b/f/g"), 0755).Text(), "mkdir " + P("a/b/f") + ": not a directory");
  EXPECT_EQ(*ReadDir(P("a/b")), (std::vector<std::string>{"c", "f"}));
  EXPECT_EQ(ReadDir(P("a/b/f")).error().Text(), "open " + P("a/b/f") + ": not a directory");
  EXPECT_EQ(Remove(P("a")).Text(), "remove " + P("a") + ": directory not empty");
  EXPECT_EQ(Remove(P("zz")).Text(), "remove " + P("zz") + ": no such file or directory");
  ASSERT_FALSE(Rename(P("a/b/f"), P("g")));
  EXPECT_EQ(Rename(P("a/b/f"), P("h")).Text(), "rename " + P("a/b/f") + " " + P("h") + ": no such file or directory");
  ASSERT_FALSE(Chmod(P("g"), 0600));
  EXPECT_EQ(Stat(P("g"))->mode, 0600u);
  EXPECT_FALSE(RemoveAll(P("a")));
  EXPECT_FALSE(Exists(P("a")));
  EXPECT_FALSE(RemoveAll(P("a")));
}

TEST_F(FsTest, Symlinks) {
  ASSERT_FALSE(MkdirAll(P("real/a/b"), 0755));
  ASSERT_FALSE(WriteFile(P("real/a/file"), "x", 0644));
  ASSERT_FALSE(Symlink("real", P("rel")));       // relative target
  ASSERT_FALSE(Symlink(P("real/a"), P("abs")));  // absolute target
  ASSERT_FALSE(Symlink("rel/a/b", P("chain")));  // through another link
  ASSERT_FALSE(Symlink("loop2", P("loop1")));
  ASSERT_FALSE(Symlink("loop1", P("loop2")));
  EXPECT_EQ(*Readlink(P("rel")), "real");
  EXPECT_EQ(Readlink(P("real")).error().Text(), "readlink " + P("real") + ": invalid argument");
  EXPECT_TRUE(Lstat(P("rel"))->is_symlink);
  EXPECT_FALSE(Stat(P("rel"))->is_symlink);
  EXPECT_TRUE(Stat(P("rel"))->is_dir);
  EXPECT_EQ(Symlink("x", P("rel")).Text(), "symlink x " + P("rel") + ": file exists");

  EXPECT_EQ(*EvalSymlinks(P("rel/a/b")), P("real/a/b"));
  EXPECT_EQ(*EvalSymlinks(P("abs/b/")), P("real/a/b"));
  EXPECT_EQ(*EvalSymlinks(P("chain")), P("real/a/b"));
  EXPECT_EQ(*EvalSymlinks(P("abs/..")), P("real"));  // ".." after a link is physical
  EXPECT_EQ(*EvalSymlinks(P("./real//a/./b")), P("real/a/b"));
  EXPECT_EQ(EvalSymlinks(P("real/missing/x")).error().Text(),
            "lstat " + P("real/missing") + ": no such file or directory");
  EXPECT_EQ(EvalSymlinks(P("real/a/file/x")).error().Text(), "not a directory");
  EXPECT_EQ(EvalSymlinks(P("loop1")).error().Text(), "EvalSymlinks: too many links");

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
