// docs/configuration.md against the program: every field the loaders accept,
// every environment variable and build-time setting is documented, the
// examples are the example kit's files, and that kit passes the program's own
// loaders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/path.h"
#include "build_info.h"
#include "config/config.h"
#include "config/repo.h"
#include "docgen/command_docs.h"
#include "golint/golint.h"
#include "hooks/guard.h"
#include "install/kit_check.h"
#include "notify/release_check.h"
#include "skills/groups.h"
#include "speccontext/speccontext.h"

namespace nuv {
namespace {

using ::testing::HasSubstr;

const std::string kSource = NUV_SOURCE_DIR;
const std::string kKit = kSource + "/examples/kit";

std::string Read(const std::string& rel) {
  auto data = fs::ReadFile(path::Join({kSource, rel}));
  EXPECT_TRUE(data) << rel;
  return data ? *data : "";
}

// The text of the "### <heading>" section, up to the next heading of level 2 or 3.
std::string Section(const std::string& doc, const std::string& heading) {
  size_t start = doc.find("\n### " + heading + "\n");
  if (start == std::string::npos) return "";
  start += 1;
  size_t end = doc.find("\n## ", start);
  end = std::min(end, doc.find("\n### ", start));
  return doc.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

template <size_t N>
std::vector<std::string> Names(const char* const (&fields)[N]) {
  return std::vector<std::string>(fields, fields + N);
}

TEST(ConfigurationDocTest, DocumentsEveryFieldTheLoadersAccept) {
  const std::string doc = Read("docs/configuration.md");
  std::vector<std::string> groups = Names(skills::kSkillGroupManifestFields);
  for (const std::string& f : Names(skills::kSkillGroupFields)) groups.push_back(f);
  const std::vector<std::pair<std::string, std::vector<std::string>>> files = {
      {"`.claude/skill-groups.json`", groups},
      {"`nuv-mcp/spec-hooks.json`", Names(speccontext::kSpecHooksFields)},
      {"`nuv-mcp/golint-rules.json`", Names(golint::kRulesConfigFields)},
      {"`edit-guard-allowlist.json`", Names(hooks::kAllowlistFields)},
      {"`~/.config/orvane-nuv/config.json`", Names(config::kConfigFields)},
      {"`~/.cache/orvane-nuv/release-check.json`", Names(notify::kCacheFields)},
  };
  for (const auto& [heading, fields] : files) {
    const std::string section = Section(doc, heading);
    ASSERT_FALSE(section.empty()) << "no section " << heading;
    for (const std::string& f : fields) {
      EXPECT_THAT(section, HasSubstr("\n| `" + f + "` | ")) << heading << " does not document " << f;
    }
  }
}

TEST(ConfigurationDocTest, DocumentsEveryVariableAndBuildSetting) {
  const std::string doc = Read("docs/configuration.md");
  const std::string env = doc.substr(doc.find("\n## Environment variables\n"));
  for (const docgen::DocItem& v : docgen::DocEnvironment()) {
    EXPECT_THAT(env, HasSubstr("\n| `" + v.term + "` | ")) << v.term;
  }
  const std::string build = doc.substr(doc.find("\n## Build-time settings\n"));
  const std::string info = Read("cmake/build_info.h.in") + Read("cmake/version.cpp.in");
  std::regex setting("@(NUV_[A-Z_]+)@");
  int found = 0;
  for (auto it = std::sregex_iterator(info.begin(), info.end(), setting); it != std::sregex_iterator(); ++it) {
    ++found;
    EXPECT_THAT(build, HasSubstr("\n| `" + (*it)[1].str() + "` | ")) << (*it)[1].str();
  }
  EXPECT_GE(found, 4);
}

// "Example (`examples/kit/<file>`):" introduces the whole file, "Example (the
// start of `examples/kit/<file>`):" its beginning, in the fenced block that follows.
TEST(ConfigurationDocTest, ExamplesAreTheKitsFiles) {
  const std::string doc = Read("docs/configuration.md");
  std::regex intro("Example \\((the start of )?`(examples/kit/[^`]+)`\\):\n\n```[a-z]*\n");
  int examples = 0;
  for (auto it = std::sregex_iterator(doc.begin(), doc.end(), intro); it != std::sregex_iterator(); ++it) {
    ++examples;
    size_t body = it->position() + it->length();
    std::string block = doc.substr(body, doc.find("```\n", body) - body);
    std::string file = Read((*it)[2].str());
    if ((*it)[1].matched) {
      EXPECT_EQ(file.substr(0, block.size()), block) << (*it)[2].str();
    } else {
      EXPECT_EQ(file, block) << (*it)[2].str();
    }
  }
  EXPECT_GE(examples, 6);
}

TEST(ExampleKitTest, PassesTheProgramsLoaders) {
  EXPECT_FALSE(config::ValidateWorkspace(kKit));

  auto groups = skills::LoadSkillGroups(kKit);
  ASSERT_TRUE(groups) << groups.error().Text();
  ASSERT_TRUE(groups->has_value());
  const skills::GroupedSkills& g = **groups;
  EXPECT_FALSE(g.ValidateGroupIDs(g.DefaultGroupIDs()));
  EXPECT_FALSE(g.WorkflowNames.empty());
  for (const skills::SkillGroup& group : g.Groups) {
    if (group.Workflows) continue;
    auto on_disk = g.SkillsByGroup.count(group.ID) ? g.SkillsByGroup.at(group.ID) : std::vector<std::string>{};
    for (const std::string& s : group.Skills) {
      EXPECT_THAT(on_disk, ::testing::Contains(s)) << "group " << group.ID << " lists missing skill " << s;
    }
  }

  auto [summary, detail] = speccontext::SpecHooksStatus(kKit, build::kVersion);
  EXPECT_EQ(summary, "enforce on, git-inject on, db-inject on");
  EXPECT_EQ(detail, "");

  golint::RulesConfig rules = golint::LoadRulesConfig(kKit);
  EXPECT_TRUE(rules.PostFixOn());  // a malformed file would turn the signal off

  EXPECT_NE(hooks::loadAllowlist(kKit).version, "builtin-fallback");
  EXPECT_TRUE(fs::Exists(path::Join({kKit, "docs/orvane-go-judgment-rules.md"})));

  // And the kit check, which reads the kit the way all of the above do, finds nothing.
  for (const install::KitFinding& f : install::CheckKit(kKit, build::kVersion).findings) {
    ADD_FAILURE() << f.path << ":" << f.line << ":" << f.col << ": " << f.message;
  }
}

}  // namespace
}  // namespace nuv
