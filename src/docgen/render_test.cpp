#include "docgen/render.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "cli/root.h"

namespace nuv::docgen {
namespace {

using ::testing::HasSubstr;

std::map<std::string, std::string> PagesByPath(cli::Command& root) {
  auto pages = Pages(root);
  EXPECT_TRUE(pages) << pages.error().Text();
  std::map<std::string, std::string> out;
  if (pages) {
    for (const Page& p : *pages) out[p.path] = p.text;
  }
  return out;
}

void ForEach(cli::Command& c, const std::function<void(cli::Command&)>& fn) {
  if (!c.IsAvailable()) return;
  fn(c);
  for (const auto& sub : c.Children()) ForEach(*sub, fn);
}

TEST(DocgenTest, EveryCommandAndFlagHasItsPages) {
  auto root = cli::NewRootCommand();
  auto pages = PagesByPath(*root);
  int commands = 0;
  ForEach(*root, [&](cli::Command& c) {
    ++commands;
    const std::string name = PageName(c);
    ASSERT_EQ(pages.count("man/" + name + ".1"), 1u) << name;
    ASSERT_EQ(pages.count("docs/reference/" + name + ".md"), 1u) << name;
    const std::string& man = pages["man/" + name + ".1"];
    const std::string& md = pages["docs/reference/" + name + ".md"];
    EXPECT_THAT(man, HasSubstr(".SH NAME\n" + Roff(name) + " \\- ")) << name;
    EXPECT_THAT(md, HasSubstr("# " + c.CommandPath() + "\n")) << name;
    for (const cli::Flag& f : c.Flags()) {
      EXPECT_THAT(man, HasSubstr("\\fB\\-\\-" + Roff(f.name) + "\\fR")) << name << " --" << f.name;
      EXPECT_THAT(md, HasSubstr("`--" + f.name + "`")) << name << " --" << f.name;
      if (f.shorthand) {
        EXPECT_THAT(md, HasSubstr(std::string("`-") + f.shorthand + "`")) << name;
      }
    }
    for (const auto& sub : c.Children()) {
      if (sub->IsAvailable()) {
        EXPECT_THAT(md, HasSubstr("(" + PageName(*sub) + ".md)")) << name;
      }
    }
  });
  EXPECT_GE(commands, 25);
  EXPECT_EQ(pages.size(), static_cast<size_t>(2 * commands));
}

TEST(DocgenTest, FlagDefaultsComeFromTheTree) {
  auto root = cli::NewRootCommand();
  auto pages = PagesByPath(*root);
  const std::string& md = pages["docs/reference/nuv-update.md"];
  EXPECT_THAT(md, HasSubstr("| `-y`, `--yes` | bool | `false` | skip interactive prompts |"));
  EXPECT_THAT(pages["docs/reference/nuv-link-skills.md"], HasSubstr("| `--groups` | string | `\"\"` |"));
  EXPECT_THAT(
      pages["man/nuv-update.1"],
      HasSubstr(".TP\n\\fB\\-y\\fR, \\fB\\-\\-yes\\fR\nskip interactive prompts\n.br\nDefault: \\fBfalse\\fR.\n"));
}

TEST(DocgenTest, UndocumentedCommandIsRefused) {
  auto root = cli::NewRootCommand();
  auto extra = std::make_unique<cli::Command>("bogus", "Not documented");
  extra->run = [](cli::Command&, const cli::Args&) { return Error(); };
  root->Add(std::move(extra));
  auto pages = Pages(*root);
  ASSERT_FALSE(pages);
  EXPECT_EQ(pages.error().Text(), "no reference entry for \"nuv bogus\" in docgen/command_docs.cpp");
}

TEST(DocgenTest, RoffEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"a-b", "a\\-b"},
      {"back\\slash", "back\\eslash"},
      {"nuv \xE2\x80\x94 kit", "nuv \\(em kit"},
      {"a \xE2\x86\x92 b", "a \\(-> b"},
      {"caf\xC3\xA9", "caf\\[u00E9]"},
      {"run `nuv init` first", "run \\fBnuv init\\fR first"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Roff(in), want) << in;
}

TEST(DocgenTest, TextLinesNeverStartAsRequests) {
  const std::vector<std::string> requests = {"TH", "SH", "SS", "PP", "TP", "IP", "RS", "RE", "nf", "fi", "br", "BR"};
  auto root = cli::NewRootCommand();
  for (const auto& [path, text] : PagesByPath(*root)) {
    if (path.rfind("man/", 0) != 0) continue;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      // Lines starting with a dot are the generator's own requests; none starts with a quote.
      if (!line.empty() && line[0] == '.') {
        std::string request =
            line.substr(1, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ') - 1);
        EXPECT_THAT(requests, ::testing::Contains(request)) << path << ": " << line;
      }
      EXPECT_FALSE(!line.empty() && line[0] == '\'') << path << ": " << line;
      start = end == std::string::npos ? text.size() : end + 1;
    }
  }
}

TEST(DocgenTest, MarkdownKeepsPlaceholdersVisible) {
  auto root = cli::NewRootCommand();
  auto pages = PagesByPath(*root);
  // Outside code spans a placeholder would be taken for an HTML tag.
  EXPECT_THAT(pages["docs/reference/nuv-rules-install.md"], HasSubstr("(\\<git-root\\>/.claude/rules)"));
  EXPECT_THAT(pages["docs/reference/nuv-rules-install.md"], HasSubstr("`<git-root>/.claude/rules/orvane-go.md`"));
}

}  // namespace
}  // namespace nuv::docgen
