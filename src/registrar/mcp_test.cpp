/*
 * Exercises the search for the server's launcher, the registration of mcpServers.nuv, the repo
 * path check and the tests of entry shapes, against real files in temporary directories. Launcher
 * tests lay out a repo tree and compare the whole shell script, quoting included. Registration
 * tests run one locked mutation on a .claude.json, then compare its text and look for backups
 * beside it. The windows test changes platform state shared by the process, so it has to restore
 * that state before other tests run.
 */
#include "registrar/mcp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/env.h"
#include "registrar/test_support.h"

namespace nuv::registrar {
namespace {

using testing::NamesWithPrefix;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

json::Value J(const std::string& text) { return json::Parse(text).value(); }

// The mode is set by chmod after the write because chmod, unlike file creation, is not narrowed by
// the umask. A failed ASSERT here leaves only this helper; the calling test goes on.
void MakeFile(const std::string& p, mode_t mode) {
  ASSERT_FALSE(fs::MkdirAll(path::Dir(p), 0755));
  WriteText(p, "#!/bin/sh\n");
  chmod(p.c_str(), mode);
}

TEST(ResolveMCPEntryPoint, TriesTheFourCandidatesInOrder) {
  struct Case {
    std::vector<std::pair<std::string, mode_t>> files;
    std::string launch;  // "" when nothing is accepted
  };
  // A first candidate with mode 0644 is passed over although it exists, so the search falls
  // through to bin/nuv. Modes 0610 and 0601 show that an execute bit for group or others alone is
  // enough. index.js is taken with mode 0600, as node runs it.
  const std::vector<Case> cases = {
      {{{"nuv-mcp/nuv-mcp", 0755}, {"nuv-mcp/bin/nuv-mcp", 0755}}, "'R/nuv-mcp/nuv-mcp'"},
      {{{"nuv-mcp/nuv-mcp", 0644}, {"nuv-mcp/bin/nuv", 0755}}, "'R/nuv-mcp/bin/nuv'"},
      {{{"nuv-mcp/nuv-mcp", 0610}}, "'R/nuv-mcp/nuv-mcp'"},
      {{{"nuv-mcp/nuv-mcp", 0601}}, "'R/nuv-mcp/nuv-mcp'"},
      {{{"nuv-mcp/bin/nuv-mcp", 0700}, {"nuv-mcp/bin/nuv", 0755}}, "'R/nuv-mcp/bin/nuv-mcp'"},
      {{{"nuv-mcp/bin/nuv", 0644}, {"nuv-mcp/index.js", 0600}}, "node 'R/nuv-mcp/index.js'"},
      {{{"nuv-mcp/nuv-mcp", 0644}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string repo = dir / "repo";
    ASSERT_FALSE(fs::MkdirAll(repo, 0755));
    for (const auto& [rel, mode] : c.files) MakeFile(repo + "/" + rel, mode);
    MCPEntryPoint ep = ResolveMCPEntryPoint(repo);
    if (c.launch.empty()) {
      EXPECT_EQ(ep.command, "") << repo;
      EXPECT_TRUE(ep.args.empty());
      continue;
    }
    std::string launch = c.launch;
    // Each non-empty launch holds one R, which stands for the temporary repo: 'R/nuv-mcp/bin/nuv'
    // becomes '<repo>/nuv-mcp/bin/nuv'. A new case without an R would make replace throw, as find
    // returns npos.
    launch.replace(launch.find('R'), 1, repo);
    EXPECT_EQ(ep.command, "/bin/sh");
    EXPECT_THAT(ep.args,
                ::testing::ElementsAre("-c", "cd '" + repo + "' && exec " + launch + " serve --config nuv.yaml"));
  }
}

TEST(ResolveMCPEntryPoint, DirectoryWithExecuteBitIsAcceptedAndLinksAreFollowed) {
  TempDir dir;
  std::string repo = dir / "repo";
  ASSERT_FALSE(fs::MkdirAll(repo + "/nuv-mcp/nuv-mcp", 0755));  // the file type is not examined
  EXPECT_EQ(ResolveMCPEntryPoint(repo).args.at(1),
            "cd '" + repo + "' && exec '" + repo + "/nuv-mcp/nuv-mcp' serve --config nuv.yaml");

  std::string repo2 = dir / "repo2";
  ASSERT_FALSE(fs::MkdirAll(repo2 + "/nuv-mcp/bin", 0755));
  MakeFile(dir / "real-server", 0755);
  ASSERT_EQ(symlink((dir / "real-server").c_str(), (repo2 + "/nuv-mcp/bin/nuv").c_str()), 0);
  // The first candidate is a link to nothing, so it counts as not existing and the search goes on
  // to bin/nuv.
  ASSERT_EQ(symlink((dir / "missing").c_str(), (repo2 + "/nuv-mcp/nuv-mcp").c_str()), 0);
  // The script names the link inside the repo, not the file it leads to.
  EXPECT_EQ(ResolveMCPEntryPoint(repo2).args.at(1),
            "cd '" + repo2 + "' && exec '" + repo2 + "/nuv-mcp/bin/nuv' serve --config nuv.yaml");
}

TEST(ResolveMCPEntryPoint, QuotesSingleQuotesInTheRepoPath) {
  TempDir dir;
  std::string repo = dir / "it's";
  MakeFile(repo + "/nuv-mcp/nuv-mcp", 0755);
  // Holds the quoted path with its closing quote left off, so that the rest of the path can
  // follow. A quote inside single quotes is written by closing them, adding an escaped quote and
  // opening them again: it's becomes 'it'\''s'.
  const std::string q = "'" + dir.Path() + "/it'\\''s";
  EXPECT_EQ(ResolveMCPEntryPoint(repo).args.at(1),
            "cd " + q + "' && exec " + q + "/nuv-mcp/nuv-mcp' serve --config nuv.yaml");
}

TEST(ResolveMCPEntryPoint, FindsNothingOnWindows) {
  TempDir dir;
  MakeFile(dir / "nuv-mcp/nuv-mcp", 0755);
  env::Current().goos = "windows";
  MCPEntryPoint ep = ResolveMCPEntryPoint(dir.Path());
  // Reset before the checks, and with no ASSERT in between, so that a failure cannot leave later
  // tests running as windows.
  env::ResetPlatform();
  EXPECT_EQ(ep.command, "");
  EXPECT_TRUE(ep.args.empty());
}

TEST(RegisterMCPLiveRepo, ReplacesTheNuvMemberWholeAndKeepsEverythingElse) {
  TempDir home;
  std::string file = home / ".claude.json";
  WriteText(file, R"({"numStartups": 12, "mcpServers": {
    "other": {"command": "npx", "args": ["x"]},
    "nuv": {"command": "/old/nuv-mcp/nuv-mcp", "env": {"A": "1"}, "type": "stdio"}}})");
  // The old member's env and type have to be gone afterwards; a merge would keep them.
  ASSERT_FALSE(RegisterMCPLiveRepo(file, "/bin/sh", {"-c", "cd '/r' && exec '/r/x' serve --config nuv.yaml"}, "/r"));
  EXPECT_EQ(J(ReadText(file)), J(R"({"numStartups": 12, "mcpServers": {
    "other": {"command": "npx", "args": ["x"]},
    "nuv": {"command": "/bin/sh", "args": ["-c", "cd '/r' && exec '/r/x' serve --config nuv.yaml"], "cwd": "/r"}}})"));
  EXPECT_NE(ReadText(file).find(R"("cd '/r' \u0026\u0026 exec '/r/x' serve --config nuv.yaml")"), std::string::npos);
  EXPECT_EQ(NamesWithPrefix(home.Path(), ".claude.json.nuv-backup-").size(), 1u);
}

TEST(RegisterMCPLiveRepo, CreatesTheFileWhenMissing) {
  TempDir home;
  std::string file = home / ".claude.json";
  ASSERT_FALSE(RegisterMCPLiveRepo(file, "/bin/sh", {"-c", "s"}, "/r"));
  EXPECT_EQ(ReadText(file),
            "{\n  \"mcpServers\": {\n    \"nuv\": {\n      \"args\": [\n        \"-c\",\n        \"s\"\n      ],\n"
            "      \"command\": \"/bin/sh\",\n      \"cwd\": \"/r\"\n    }\n  }\n}\n");
}

TEST(RegisterMCPLiveRepo, RefusesAnMCPServersValueThatIsNotAnObject) {
  // A null member is present and so refused, whereas a missing mcpServers is created.
  for (const char* doc : {R"({"mcpServers": []})", R"({"mcpServers": null})", R"({"mcpServers": "x"})"}) {
    TempDir home;
    std::string file = home / ".claude.json";
    WriteText(file, doc);
    Error err = RegisterMCPLiveRepo(file, "/bin/sh", {"-c", "s"}, "/r");
    EXPECT_EQ(err.Text(), "~/.claude.json::mcpServers exists but is not an object \xE2\x80\x94 refusing to overwrite");
    EXPECT_EQ(ReadText(file), doc);
    EXPECT_THAT(NamesWithPrefix(home.Path(), ".claude.json.nuv-backup-"), ::testing::IsEmpty());
  }
}

TEST(ValidateRepoPath, FirstFailingTestWins) {
  TempDir dir;
  ASSERT_FALSE(fs::MkdirAll(dir / "repo", 0755));
  WriteText(dir / "file", "");
  ASSERT_EQ(symlink((dir / "repo").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink(dir.Path().c_str(), (dir / "parent-link").c_str()), 0);
  EXPECT_FALSE(validateRepoPath(dir / "repo"));
  EXPECT_FALSE(validateRepoPath(dir / "parent-link/repo"));  // links above the last component are fine
  // None of these three paths exists, yet the message is about characters: that check comes before
  // lstat.
  EXPECT_EQ(validateRepoPath(dir / "re\npo").Text(), "repo path contains illegal characters");
  EXPECT_EQ(validateRepoPath(dir / "re\rpo").Text(), "repo path contains illegal characters");
  // The length is given because the constructor would otherwise stop at the NUL and yield /x.
  EXPECT_EQ(validateRepoPath(std::string("/x\0y", 4)).Text(), "repo path contains illegal characters");
  EXPECT_EQ(validateRepoPath(dir / "missing").Text(),
            "repo path not accessible: lstat " + dir / "missing" + ": no such file or directory");
  EXPECT_EQ(validateRepoPath(dir / "link").Text(), "repo path not a regular directory (symlinks rejected)");
  EXPECT_EQ(validateRepoPath(dir / "file").Text(), "repo path is not a directory");
}

TEST(ValidateRepoPath, RefusesADirectoryOwnedByAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  TempDir dir;
  std::string repo = dir / "repo";
  ASSERT_FALSE(fs::MkdirAll(repo, 0755));
  ASSERT_EQ(chown(repo.c_str(), 4242, 4242), 0);
  EXPECT_EQ(validateRepoPath(repo).Text(), "repo path not owned by current user");
}

TEST(ReadNUVEntry, ReturnsTheMemberOnlyWhenBothLevelsAreObjects) {
  TempDir home;
  std::string file = home / ".claude.json";
  EXPECT_FALSE(readNUVEntry(file));
  for (const char* doc : {"", "{", "[1]", "null", R"({"mcpServers": []})", R"({"mcpServers": {"nuv": "x"}})",
                          R"({"mcpServers": {"other": {}}})"}) {
    WriteText(file, doc);
    EXPECT_FALSE(readNUVEntry(file)) << doc;
  }
  WriteText(file, R"({"mcpServers": {"nuv": {"command": "/bin/sh"}}})");
  // An empty optional never equals a value, so this also proves that something was returned.
  EXPECT_EQ(readNUVEntry(file), J(R"({"command": "/bin/sh"})"));
}

TEST(EntryShapes, LegacyShapesAreThoseOfTheCurrentRepo) {
  const std::string repo = "/new/repo";
  struct Case {
    std::string command;
    std::vector<std::string> args;
    bool legacy;
  };
  // For the three executables the arguments do not matter, but the command must lie under the
  // given repo, so /old/repo fails. The node form ignores the repo and looks only at the end of
  // the first argument, so index.js.bak fails.
  const std::vector<Case> cases = {
      {"/new/repo/nuv-mcp/nuv-mcp", {}, true},
      {"/new/repo/nuv-mcp/bin/nuv-mcp", {"serve"}, true},
      {"/new/repo/nuv-mcp/bin/nuv", {"anything", "else"}, true},
      {"/old/repo/nuv-mcp/nuv-mcp", {}, false},
      {"node", {"/anything/nuv-mcp/index.js"}, true},
      {"node", {"/anything/nuv-mcp/index.js.bak"}, false},
      {"node", {}, false},
      {"npx", {"nuv-server"}, false},
      {"/bin/sh", {"-c", "cd '/new/repo' && exec x"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isLegacyNUVEntry(c.command, c.args, repo), c.legacy) << c.command;

  EXPECT_TRUE(IsShellWrapperEntry("/bin/sh", {"-c", "x"}));
  EXPECT_TRUE(IsShellWrapperEntry("/bin/sh", {"-c", "x", "y"}));
  EXPECT_FALSE(IsShellWrapperEntry("/bin/sh", {"-c"}));
  EXPECT_FALSE(IsShellWrapperEntry("/bin/sh", {"-e", "x"}));
  EXPECT_FALSE(IsShellWrapperEntry("sh", {"-c", "x"}));
}

TEST(StringSlice, NonStringsBecomeEmpty) {
  // Five elements go in and five come out, so positions stay aligned with the source list.
  EXPECT_THAT(stringSlice(J(R"(["a", 1, null, {"x": 1}, "b"])")), ::testing::ElementsAre("a", "", "", "", "b"));
  EXPECT_TRUE(stringSlice(J(R"("not a list")")).empty());
}

}  // namespace
}  // namespace nuv::registrar
