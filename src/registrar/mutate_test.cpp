#include "registrar/mutate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/env.h"
#include "registrar/test_support.h"

namespace nuv::registrar {
namespace {

using ::testing::HasSubstr;
using testing::NamesWithPrefix;
using testing::PathExists;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// The value is copied, not moved, into the root: the mutation runs again when the file changed
// meanwhile, and a moved-from value would then be stored.
Error SetKey(const std::string& path, const std::string& key, json::Value value) {
  return mutateJSONAtomic(path, [&](json::Value& root) -> Error {
    root[key] = value;
    return {};
  });
}

struct timespec MtimeOf(const std::string& p) {
  return fs::Stat(p).value_or(fs::FileInfo{}).mtime;
}

TEST(MutateJSONAtomic, CreatesMissingDirectoryAndFileWithPrivateModesAndNoBackup) {
  TempDir dir;
  std::string settings = dir / ".claude/settings.json";
  ASSERT_FALSE(SetKey(settings, "a", 1));
  EXPECT_EQ(testing::ModeOf(dir / ".claude"), 0755u);
  EXPECT_EQ(testing::ModeOf(settings), 0600u);
  // The advisory lock file stays after the lock is released, so its mode can be checked here.
  EXPECT_EQ(testing::ModeOf(settings + ".lock"), 0600u);
  EXPECT_EQ(ReadText(settings), "{\n  \"a\": 1\n}\n");
  // A missing file has no previous bytes, so there is nothing to back up.
  EXPECT_THAT(NamesWithPrefix(dir / ".claude", "settings.json.nuv-backup-"), ::testing::IsEmpty());
  EXPECT_FALSE(PathExists(settings + ".tmp"));
}

// Each mutation here stands for one command.
Error SetKeyAlone(const std::string& path, const std::string& key, json::Value value) {
  // Without this the path would stay recorded after its first write, and the later calls would
  // make no backup.
  ForgetBackups();
  return SetKey(path, key, std::move(value));
}

TEST(MutateJSONAtomic, BacksUpPreviousBytesOncePerCommandAndKeepsThreeNewest) {
  TempDir dir;
  std::string t = dir / "t.json";
  WriteText(t, "{\"n\":0}");
  ASSERT_FALSE(SetKeyAlone(t, "n", 1));
  auto backups = NamesWithPrefix(dir.Path(), "t.json.nuv-backup-");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(ReadText(dir / backups[0]), "{\"n\":0}");
  EXPECT_EQ(testing::ModeOf(dir / backups[0]), 0600u);

  // With the write above, five commands make backups holding n = 0, 1, 2, 3 and 4. The fourth
  // write brings the count to four and prunes the backup of 0; the fifth prunes the backup of 1.
  for (int n = 2; n <= 5; ++n) ASSERT_FALSE(SetKeyAlone(t, "n", n));
  backups = NamesWithPrefix(dir.Path(), "t.json.nuv-backup-");
  ASSERT_EQ(backups.size(), 3u);
  // The newest three hold the bytes written by the 2nd, 3rd and 4th mutations.
  EXPECT_EQ(ReadText(dir / backups[0]), "{\n  \"n\": 2\n}\n");
  EXPECT_EQ(ReadText(dir / backups[1]), "{\n  \"n\": 3\n}\n");
  EXPECT_EQ(ReadText(dir / backups[2]), "{\n  \"n\": 4\n}\n");
  EXPECT_EQ(ReadText(t), "{\n  \"n\": 5\n}\n");
}

// Several writes in one command back the file up once: the backup is the
// user's file as it was before the command, and the next command's backup
// does not push it out.
TEST(MutateJSONAtomic, OneCommandBacksUpEachFileOnce) {
  TempDir dir;
  std::string t = dir / "t.json";
  // The two spaces after the colon never occur in text the encoder writes, so finding them in the
  // backup proves that it holds the user's own bytes and not those of an earlier write.
  WriteText(t, "{\"mine\":  true}");
  ForgetBackups();
  for (int n = 1; n <= 4; ++n) ASSERT_FALSE(SetKey(t, "n", n));
  auto backups = NamesWithPrefix(dir.Path(), "t.json.nuv-backup-");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(ReadText(dir / backups[0]), "{\"mine\":  true}");
  EXPECT_EQ(ReadText(t), "{\n  \"mine\": true,\n  \"n\": 4\n}\n");
}

// A mutation that leaves the bytes as they are writes nothing: no backup, no
// temporary file, no rename (same inode, same modification time).
TEST(MutateJSONAtomic, UnchangedBytesAreNotWritten) {
  TempDir dir;
  std::string t = dir / "t.json";
  const std::string canonical = "{\n  \"a\": 1\n}\n";
  WriteText(t, canonical);
  struct stat before {};
  ASSERT_EQ(stat(t.c_str(), &before), 0);
  const struct timespec before_mtime = MtimeOf(t);
  ForgetBackups();
  ASSERT_FALSE(SetKey(t, "a", 1));
  struct stat after {};
  ASSERT_EQ(stat(t.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(MtimeOf(t).tv_nsec, before_mtime.tv_nsec);
  EXPECT_EQ(ReadText(t), canonical);
  EXPECT_THAT(NamesWithPrefix(dir.Path(), "t.json.nuv-backup-"), ::testing::IsEmpty());
  // A hand-formatted file with the same members is rewritten (its bytes change).
  WriteText(t, "{\"a\":1}");
  ASSERT_FALSE(SetKey(t, "a", 1));
  EXPECT_EQ(ReadText(t), canonical);
}

// A write that fails leaves the backups exactly as they were, and the next
// successful write keeps the good ones.
TEST(MutateJSONAtomic, FailedWriteLeavesTheBackupsAsTheyWere) {
  TempDir dir;
  std::string t = dir / "t.json";
  WriteText(t, "{\"n\":0}");
  const std::vector<std::string> old = {"t.json.nuv-backup-20200101T000000.000000001Z",
                                        "t.json.nuv-backup-20200101T000000.000000002Z",
                                        "t.json.nuv-backup-20200101T000000.000000003Z"};
  // Three backups already fill the limit, so pruning before the target is written would show up as
  // the loss of the first one.
  for (const std::string& b : old) WriteText(dir / b, "good " + b);
  // A non-empty directory at the temporary name makes the target's write fail.
  ASSERT_EQ(mkdir((dir / "t.json.tmp").c_str(), 0755), 0);
  WriteText(dir / "t.json.tmp/x", "");
  ForgetBackups();
  EXPECT_TRUE(SetKey(t, "n", 1));
  // When the target's write fails, the new backup already lies beside the old ones. It is removed
  // again, and pruning is not reached.
  EXPECT_EQ(NamesWithPrefix(dir.Path(), "t.json.nuv-backup-"), old);
  EXPECT_EQ(ReadText(t), "{\"n\":0}");

  ASSERT_FALSE(fs::RemoveAll(dir / "t.json.tmp"));
  // ForgetBackups is not needed again: a path is recorded only after its write succeeded, so this
  // second try still makes a backup.
  ASSERT_FALSE(SetKey(t, "n", 1));
  auto backups = NamesWithPrefix(dir.Path(), "t.json.nuv-backup-");
  ASSERT_EQ(backups.size(), 3u);
  EXPECT_EQ(backups[0], old[1]);
  EXPECT_EQ(backups[1], old[2]);
  EXPECT_EQ(ReadText(dir / backups[2]), "{\"n\":0}");
}

// What a killed backup write leaves behind is not a backup and goes at the next prune.
TEST(PruneBackups, RemovesLeftoverTemporariesAndDoesNotCountThem) {
  TempDir dir;
  std::string t = dir / "t.json";
  for (const char* b :
       {"t.json.nuv-backup-1", "t.json.nuv-backup-2", "t.json.nuv-backup-3", "t.json.nuv-backup-4.tmp"}) {
    WriteText(dir / b, "x");
  }
  // Three real backups fit the limit of 3. Were the .tmp counted as a fourth, backup 1 would be
  // removed.
  pruneBackups(t, 3);
  EXPECT_EQ(NamesWithPrefix(dir.Path(), "t.json.nuv-backup-"),
            (std::vector<std::string>{"t.json.nuv-backup-1", "t.json.nuv-backup-2", "t.json.nuv-backup-3"}));
}

// Backups stamped in the future (the clock went back since they were made)
// do not push out the one just written: the oldest of the others goes.
TEST(MutateJSONAtomic, KeepsTheBackupJustWrittenWhenOthersAreStampedLater) {
  TempDir dir;
  std::string t = dir / "t.json";
  WriteText(t, "{\"n\":0}");
  const std::vector<std::string> future = {"t.json.nuv-backup-20990101T000000.000000001Z",
                                           "t.json.nuv-backup-20990101T000000.000000002Z",
                                           "t.json.nuv-backup-20990101T000000.000000003Z"};
  for (const std::string& b : future) WriteText(dir / b, b);
  ForgetBackups();
  ASSERT_FALSE(SetKey(t, "n", 1));
  auto backups = NamesWithPrefix(dir.Path(), "t.json.nuv-backup-");
  ASSERT_EQ(backups.size(), 3u);
  EXPECT_EQ(ReadText(dir / backups[0]), "{\"n\":0}");  // the new one, stamped today
  // The new backup takes one of the three places, leaving room for 3 - 1 = 2 of the others, so the
  // first of them by name is gone. By name order alone the new one would have gone first.
  EXPECT_EQ(backups[1], future[1]);
  EXPECT_EQ(backups[2], future[2]);
}

TEST(PruneBackups, KeepsTheNamedBackupAndTheNewestOthers) {
  struct Case {
    std::vector<std::string> present;
    std::string just_written;
    std::vector<std::string> left;
  };
  // With 3 just written, the others are 1, 2, 4 and 5 and there is room for two, so 1 and 2 go.
  // With no name given, all three places go to the last names. With two files present, the single
  // other fits and nothing is removed.
  const std::vector<Case> cases = {
      {{"1", "2", "3", "4", "5"}, "", {"3", "4", "5"}},
      {{"1", "2", "3", "4", "5"}, "1", {"1", "4", "5"}},
      {{"1", "2", "3", "4", "5"}, "3", {"3", "4", "5"}},
      {{"1", "2"}, "1", {"1", "2"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string t = dir / "t.json";
    for (const std::string& b : c.present) WriteText(t + ".nuv-backup-" + b, b);
    pruneBackups(t, 3, c.just_written.empty() ? "" : t + ".nuv-backup-" + c.just_written);
    std::vector<std::string> left;
    // Cuts off the 6 characters of t.json and the 12 of .nuv-backup-, which leaves the bare
    // number.
    for (const std::string& n : NamesWithPrefix(dir.Path(), "t.json.nuv-backup-")) left.push_back(n.substr(18));
    EXPECT_EQ(left, c.left) << c.just_written;
  }
}

TEST(MutateJSONAtomic, BackupNamesCarryAFixedWidthUTCStamp) {
  // pruneBackups sorts names as plain text and takes that for order in time, which holds only
  // while every field keeps its width. Five nanoseconds must give .000000005, since .5 would sort
  // after .123456789.
  EXPECT_TRUE(std::regex_match(BackupStamp(), std::regex(R"(\d{8}T\d{6}\.\d{9}Z)"))) << BackupStamp();
}

TEST(MutateJSONAtomic, ZeroByteFileIsAnEmptyObjectWithoutBackup) {
  TempDir dir;
  std::string t = dir / "t.json";
  WriteText(t, "");
  json::Value seen;
  ASSERT_FALSE(mutateJSONAtomic(t, [&](json::Value& root) -> Error {
    seen = root;
    return {};
  }));
  EXPECT_EQ(seen, json::Value::object());
  // The mutation changed nothing, yet the file is written, because its zero bytes differ from the
  // encoded {} and newline. Empty previous bytes are not worth a backup and are skipped.
  EXPECT_EQ(ReadText(t), "{}\n");
  EXPECT_THAT(NamesWithPrefix(dir.Path(), "t.json.nuv-backup-"), ::testing::IsEmpty());
}

TEST(MutateJSONAtomic, NullDocumentIsAnEmptyObject) {
  TempDir dir;
  std::string t = dir / "t.json";
  WriteText(t, "null\n");
  // Unlike a zero-byte file, this one is parsed first; the null is then swapped for {} so that the
  // mutation can add members.
  ASSERT_FALSE(SetKey(t, "k", "v"));
  EXPECT_EQ(ReadText(t), "{\n  \"k\": \"v\"\n}\n");
}

TEST(MutateJSONAtomic, RefusesNonObjectsAndMalformedTextLeavingTheFileUntouched) {
  struct Case {
    std::string content;
    std::string cause;
  };
  // The first three are valid JSON of the wrong type, and the message names that type; the last is
  // cut off and brings the decoder's own text. Both kinds get the path as prefix.
  const std::vector<Case> cases = {
      {"[1,2]", "json: cannot unmarshal array into Go value of type map[string]interface {}"},
      {"\"text\"", "json: cannot unmarshal string into Go value of type map[string]interface {}"},
      {"42", "json: cannot unmarshal number into Go value of type map[string]interface {}"},
      {"{\"a\":", "unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string t = dir / "t.json";
    WriteText(t, c.content);
    bool called = false;
    Error err = mutateJSONAtomic(t, [&](json::Value&) -> Error {
      called = true;
      return {};
    });
    EXPECT_EQ(err.Text(), t + ": invalid JSON: " + c.cause) << c.content;
    EXPECT_FALSE(called);
    EXPECT_EQ(ReadText(t), c.content);
    EXPECT_THAT(NamesWithPrefix(dir.Path(), "t.json.nuv-backup-"), ::testing::IsEmpty());
    EXPECT_FALSE(PathExists(t + ".tmp"));
  }
}

TEST(MutateJSONAtomic, MutationErrorIsReturnedUnchangedAndNothingIsWritten) {
  TempDir dir;
  std::string t = dir / "t.json";
  WriteText(t, "{\"keep\": true}");
  const struct timespec before = MtimeOf(t);
  static const Error kRefusal = Error::Sentinel("no thanks");
  Error err = mutateJSONAtomic(t, [](json::Value& root) -> Error {
    // The root is changed before the refusal to show that a half-done change is dropped along with
    // it.
    root["changed"] = 1;
    return kRefusal;
  });
  EXPECT_TRUE(Is(err, kRefusal));
  EXPECT_EQ(err.Text(), "no thanks");
  EXPECT_EQ(ReadText(t), "{\"keep\": true}");
  const struct timespec after = MtimeOf(t);
  EXPECT_EQ(before.tv_sec, after.tv_sec);
  EXPECT_EQ(before.tv_nsec, after.tv_nsec);
  EXPECT_THAT(NamesWithPrefix(dir.Path(), "t.json.nuv-backup-"), ::testing::IsEmpty());
}

TEST(MutateJSONAtomic, RewritesHandEditedJSONInTheOneCanonicalForm) {
  TempDir dir;
  std::string t = dir / "t.json";
  WriteText(t,
            "{\n    \"zeta\": 1.0,\n    \"alpha\": {\"b\": \"x & y <z>\", \"a\": []},\n"
            "    \"mid\": [1e21, 0.000001, {}], \"dup\": 1, \"dup\": 2\n}");
  ASSERT_FALSE(mutateJSONAtomic(t, [](json::Value&) -> Error { return {}; }));
  EXPECT_EQ(ReadText(t),
            "{\n"
            "  \"alpha\": {\n"
            "    \"a\": [],\n"
            "    \"b\": \"x \\u0026 y \\u003cz\\u003e\"\n"
            "  },\n"
            "  \"dup\": 2,\n"
            "  \"mid\": [\n"
            "    1e+21,\n"
            "    0.000001,\n"
            "    {}\n"
            "  ],\n"
            "  \"zeta\": 1\n"
            "}\n");
}

TEST(MutateJSONAtomic, MakesTheFilePrivate) {
  TempDir dir;
  std::string plain = dir / "plain.json";
  WriteText(plain, "{}");
  chmod(plain.c_str(), 0644);
  // The key must change the bytes: with equal text the function returns before the write, and the
  // mode would stay 0644. The new mode is that of the replacement file, not of the old one.
  ASSERT_FALSE(SetKey(plain, "k", 1));
  EXPECT_EQ(testing::ModeOf(plain), 0600u);
}

// A file kept in a dotfiles repository and linked into place: the change
// lands in the linked file, the link stays, and the lock, the backup and the
// temporary file sit beside the linked file.
TEST(MutateJSONAtomic, WritesThroughASymbolicLink) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "dotfiles").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "home").c_str(), 0755), 0);
  std::string target = dir / "dotfiles/claude.json";
  std::string link = dir / "home/.claude.json";
  WriteText(target, "{\"x\":1}");
  chmod(target.c_str(), 0644);
  ASSERT_EQ(symlink("../dotfiles/claude.json", link.c_str()), 0);
  ForgetBackups();
  bool locked_beside_target = false;
  ASSERT_FALSE(mutateJSONAtomic(link, [&](json::Value& root) -> Error {
    // The lock can only be seen from inside the mutation, as it is gone after the call. It is a
    // directory because the kind of lock is chosen by the name of the path given, .claude.json,
    // not by the target's name, claude.json.
    auto lock = fs::Lstat(target + ".lock");
    locked_beside_target = lock && lock->is_dir && !PathExists(link + ".lock");
    root["y"] = 2;
    return {};
  }));
  EXPECT_TRUE(locked_beside_target);
  auto st = fs::Lstat(link);
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->is_symlink);
  EXPECT_EQ(ReadText(target), "{\n  \"x\": 1,\n  \"y\": 2\n}\n");
  EXPECT_EQ(testing::ModeOf(target), 0600u);
  EXPECT_THAT(NamesWithPrefix(dir / "home", ""), ::testing::ElementsAre(".claude.json"));
  auto beside = NamesWithPrefix(dir / "dotfiles", "");
  // Only the target and one backup remain, so the lock directory and the temporary file are gone.
  ASSERT_EQ(beside.size(), 2u);
  EXPECT_EQ(beside[0], "claude.json");
  EXPECT_THAT(beside[1], ::testing::StartsWith("claude.json.nuv-backup-"));
  EXPECT_EQ(ReadText(dir / ("dotfiles/" + beside[1])), "{\"x\":1}");
}

TEST(MutateJSONAtomic, RefusesADanglingLink) {
  TempDir dir;
  std::string link = dir / "settings.json";
  ASSERT_EQ(symlink("dotfiles/settings.json", link.c_str()), 0);
  Error err = SetKey(link, "k", 1);
  EXPECT_EQ(err.Text(), link +
                            " is a dangling symbolic link (to dotfiles/settings.json) "
                            "\xE2\x80\x94 create its target or remove the link");
  // The link is resolved before the lock is taken, so the refusal leaves no lock file behind.
  EXPECT_THAT(NamesWithPrefix(dir.Path(), ""), ::testing::ElementsAre("settings.json"));
  EXPECT_TRUE(fs::Lstat(link)->is_symlink);
}

// Another writer that takes no lock changes the file after nuv read it and
// before nuv's write: its change is kept, because the mutation is applied
// again to the file as it is now.
TEST(MutateJSONAtomic, ReappliesTheMutationWhenAnotherWriterChangedTheFile) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> change;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"replaced by rename",
       [](const std::string& t) {
         WriteText(t + ".host", "{\"host\":1}");
         ASSERT_EQ(rename((t + ".host").c_str(), t.c_str()), 0);
       },
       "{\n  \"host\": 1,\n  \"nuv\": true\n}\n"},
      // Same inode, size and modification time: only the bytes differ.
      {"rewritten in place",
       [](const std::string& t) {
         const struct timespec mtime = MtimeOf(t);
         WriteText(t, "{\"host\":2}");
         const struct timespec times[2] = {{0, UTIME_OMIT}, mtime};
         ASSERT_EQ(utimensat(AT_FDCWD, t.c_str(), times, 0), 0);
       },
       "{\n  \"host\": 2,\n  \"nuv\": true\n}\n"},
      {"removed", [](const std::string& t) { ASSERT_EQ(unlink(t.c_str()), 0); }, "{\n  \"nuv\": true\n}\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string t = dir / "settings.json";
    WriteText(t, "{\"host\":0}");
    int calls = 0;
    ForgetBackups();
    Error err = mutateJSONAtomic(t, [&](json::Value& root) -> Error {
      if (++calls == 1) c.change(t);
      root["nuv"] = true;
      return {};
    });
    ASSERT_FALSE(err) << c.name << ": " << err.Text();
    EXPECT_EQ(calls, 2) << c.name;
    EXPECT_EQ(ReadText(t), c.want) << c.name;
    EXPECT_FALSE(PathExists(t + ".tmp"));
    // One backup, of the bytes the write replaced.
    auto backups = NamesWithPrefix(dir.Path(), "settings.json.nuv-backup-");
    if (c.want.find("host") != std::string::npos) {
      ASSERT_EQ(backups.size(), 1u) << c.name;
      EXPECT_THAT(ReadText(dir / backups[0]), HasSubstr("\"host\""));
    }
  }
}

// A writer that changes the file at every attempt wins: after five attempts
// the mutation gives up, leaving the other writer's text in place.
TEST(MutateJSONAtomic, GivesUpWhenAnotherWriterKeepsChangingTheFile) {
  TempDir dir;
  std::string t = dir / "settings.json";
  WriteText(t, "{}");
  int calls = 0;
  Error err = mutateJSONAtomic(t, [&](json::Value& root) -> Error {
    ++calls;
    // The call number goes into the text, so the bytes differ at each attempt and the final
    // content tells which call wrote it.
    WriteText(t + ".host", "{\"host\":" + std::to_string(calls) + "}");
    rename((t + ".host").c_str(), t.c_str());
    root["nuv"] = true;
    return {};
  });
  EXPECT_EQ(err.Text(), "another program kept changing " + t + " while nuv wrote it (tried 5 times)");
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(ReadText(t), "{\"host\":5}");
  EXPECT_FALSE(PathExists(t + ".tmp"));
}

TEST(MutateJSONAtomic, UnreadableTargetFailsAndReleasesTheLock) {
  TempDir dir;
  std::string t = dir / "t.json";
  ASSERT_EQ(mkdir(t.c_str(), 0755), 0);  // a directory cannot be read as a file
  Error err = SetKey(t, "k", 1);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Text(), HasSubstr(t));
  // The lock was released: another locked mutation of a sibling path through the same lock works.
  rmdir(t.c_str());
  // With the directory gone the path is missing, which reads as {}, so the same call now creates
  // the file.
  EXPECT_FALSE(SetKey(t, "k", 1));
}

TEST(MutateJSONAtomic, BypassVariableSkipsTheLockOnlyForExactlyOne) {
  for (const std::string value : {"1", "true", "yes"}) {
    TempDir dir;
    std::string t = dir / "t.json";
    env::Current().getenv = [value](const std::string& name) -> std::optional<std::string> {
      if (name == "NUV_INSTALL_NO_LOCK") return value;
      return std::nullopt;
    };
    ::testing::internal::CaptureStderr();
    Error err1 = SetKey(t, "a", 1);
    Error err2 = SetKey(t, "b", 2);
    std::string err = ::testing::internal::GetCapturedStderr();
    env::ResetPlatform();
    // Checked only after the capture has ended and the platform is reset: an ASSERT that returned
    // earlier would leave the replaced getenv to later tests.
    ASSERT_FALSE(err1);
    ASSERT_FALSE(err2);
    const std::string warning =
        "nuv: NUV_INSTALL_NO_LOCK=1 \xE2\x80\x94 skipping advisory lock (concurrent installs may corrupt JSON)\n";
    if (value == "1") {
      // The warning comes once for each mutation, so two calls print it twice.
      EXPECT_EQ(err, warning + warning);
      EXPECT_FALSE(PathExists(t + ".lock"));
    } else {
      EXPECT_EQ(err, "");
      EXPECT_TRUE(PathExists(t + ".lock"));
    }
  }
}

TEST(PruneBackups, SelectsByNamePrefixEvenWithPatternCharactersInThePath) {
  TempDir root;
  std::string dir = root / "we*ird[ho?me";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string t = dir + "/t.json";
  for (const char* stamp : {"20250101T000000.000000001Z", "20250101T000000.000000002Z", "20250101T000000.000000003Z",
                            "20250101T000000.000000004Z", "20250101T000000.000000005Z"}) {
    WriteText(t + ".nuv-backup-" + stamp, stamp);
  }
  // Neither of these may be touched: the first belongs to another base name, and the second lacks
  // the dash that ends the prefix. The 2020 stamp would make the first the earliest to go if it
  // were matched.
  WriteText(dir + "/other.json.nuv-backup-20200101T000000.000000000Z", "");
  WriteText(dir + "/t.json.nuv-backupX", "");
  pruneBackups(t, 3);
  EXPECT_THAT(NamesWithPrefix(dir, ""),
              ::testing::ElementsAre("other.json.nuv-backup-20200101T000000.000000000Z",
                                     "t.json.nuv-backup-20250101T000000.000000003Z",
                                     "t.json.nuv-backup-20250101T000000.000000004Z",
                                     "t.json.nuv-backup-20250101T000000.000000005Z", "t.json.nuv-backupX"));
}

TEST(GetOrCreateMap, ReturnsObjectMembersOnlyAndNeverStores) {
  json::Value root = json::Parse(R"({"obj":{"a":1},"list":[],"str":"s","nul":null})").value();
  EXPECT_EQ(getOrCreateMap(root, "obj"), json::Parse(R"({"a":1})").value());
  // A member of the wrong type is treated like a missing one, null included, so a caller that must
  // refuse such a value has to check for it before calling.
  for (const char* key : {"list", "str", "nul", "absent"}) {
    EXPECT_EQ(getOrCreateMap(root, key), json::Value::object()) << key;
  }
  // The lookup goes through find, which leaves the object as it is; indexing by key would have
  // added the member.
  EXPECT_FALSE(root.contains("absent"));
}

}  // namespace
}  // namespace nuv::registrar
