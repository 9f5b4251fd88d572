// Test support: a throw-away directory holding a nuv repo and a home.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/test_support.h"
#include "base/text.h"
#include "skills/selection.h"

namespace nuv::skills {

inline void PrintTo(const Selection& s, std::ostream* os) {
  *os << "{Groups: [" << text::JoinStrings(s.Groups, ", ") << "], Skills: [" << text::JoinStrings(s.Skills, ", ")
      << "], Workflows: [" << text::JoinStrings(s.Workflows, ", ") << "]}";
}

}  // namespace nuv::skills

namespace nuv::skills::testing {

namespace stdfs = std::filesystem;

class Sandbox {
 public:
  Sandbox() : dir_("nuv-skills-"), repo(dir_ / "repo"), home(dir_ / "home") {
    dir_.Mkdir("repo");
    dir_.Mkdir("home");
  }

  const std::string& Root() const { return dir_.Path(); }

  // Writes a file (creating parents) below the sandbox root.
  void Write(const std::string& path, const std::string& content) const {
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  void Skill(const std::string& name, const std::string& skill_md = "---\nname: x\n---\n") const {
    Write(repo + "/.claude/skills/" + name + "/SKILL.md", skill_md);
  }
  void Workflow(const std::string& name, const std::string& js = "export const meta = {};\n") const {
    Write(repo + "/.claude/workflows/" + name + ".js", js);
  }
  void Manifest(const std::string& json) const { Write(repo + "/.claude/skill-groups.json", json); }

  std::string SkillSrc(const std::string& name) const { return repo + "/.claude/skills/" + name; }
  std::string WorkflowSrc(const std::string& name) const { return repo + "/.claude/workflows/" + name; }
  std::string SkillLink(const std::string& name) const { return home + "/.claude/skills/" + name; }
  std::string WorkflowLink(const std::string& name) const { return home + "/.claude/workflows/" + name; }

  // Entry names of a directory, sorted; empty when it does not exist.
  static std::vector<std::string> List(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The target text of a symlink, or "" when path is not one.
  static std::string Target(const std::string& path) {
    std::error_code ec;
    if (!stdfs::is_symlink(stdfs::symlink_status(path, ec))) return "";
    return stdfs::read_symlink(path, ec).string();
  }
  static void Link(const std::string& target, const std::string& link) {
    stdfs::create_directories(stdfs::path(link).parent_path());
    stdfs::create_symlink(target, link);
  }

 private:
  nuv::fixtures::TempDir dir_;

 public:
  std::string repo;
  std::string home;
};

}  // namespace nuv::skills::testing
