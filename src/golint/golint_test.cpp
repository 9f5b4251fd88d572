#include "golint/golint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/test_support.h"

namespace nuv::golint {
namespace {

// rule line:col tier message
std::vector<std::string> Summary(const LintResult& r) {
  std::vector<std::string> out;
  for (const Finding& f : r.findings) {
    out.push_back(f.rule + " " + std::to_string(f.line) + ":" + std::to_string(f.col) + " " + TierText(f.tier) + " " +
                  f.message);
  }
  return out;
}

// rule line tier, for the demotion tests.
std::vector<std::string> Tiers(const LintResult& r) {
  std::vector<std::string> out;
  for (const Finding& f : r.findings) out.push_back(f.rule + ":" + std::to_string(f.line) + ":" + TierText(f.tier));
  return out;
}

const char kService[] = R"(package service

import (
	repo "example.com/svc/infra/repository/user"
	"example.com/svc/infra/clientutil"
	"example.com/svc/core/port"
	"log"
)

type Req struct {
	Name  string `binding:"required" json:"name"`
	Start string `json:"start_date,omitempty" bson:"StartDate"`
	Inner struct {
		ID int `json:"ID" binding:""`
	} `json:"inner"`
	Skip string `json:"-" bson:"_id"`
}

func Handle() {
	logger.L().Info("x")
	panic("boom")
	log.Fatalf("bad %d", 1)
	go func() { panic(repo.X(clientutil.Y)) }()
}
)";

constexpr char kPanicMsg[] = "panic outside bootstrap — return brix.Brix from services/handlers instead";

TEST(Lint, EveryRuleInTableOrderWithExactPositions) {
  LintResult r = Lint("internal/app/core/service/x.go", kService, nullptr);
  ASSERT_FALSE(r.skipped);
  EXPECT_THAT(Summary(r),
              testing::ElementsAre(
                  "R1 11:15 block struct tag uses `binding:` — use `validate:` (adaptor-layer validation)",
                  "R1 14:10 block struct tag uses `binding:` — use `validate:` (adaptor-layer validation)",
                  "R2a 12:15 warn `json:\"start_date\"` is not camelCase — Orvane json field names are lowerCamelCase",
                  "R2a 14:10 warn `json:\"ID\"` is not camelCase — Orvane json field names are lowerCamelCase",
                  "R2b 12:15 warn `bson:\"StartDate\"` is not camelCase — Orvane bson field names are lowerCamelCase",
                  std::string("R3 21:2 block ") + kPanicMsg,
                  "R3 22:2 block log.Fatalf outside bootstrap — return brix.Brix instead of exiting the process",
                  std::string("R3 23:14 block ") + kPanicMsg,
                  "R4 4:2 block import \"example.com/svc/infra/repository/user\" violates layering — core must "
                  "depend on port interfaces, not infra repository/client implementations",
                  "R4 5:2 block import \"example.com/svc/infra/clientutil\" violates layering — core must depend "
                  "on port interfaces, not infra repository/client implementations",
                  "R5 20:2 warn logger.L() in a request-path layer — use logger.Ctx(ctx) to carry "
                  "trace_id/span_id (logger.L() is for background goroutines only)"));
  for (const Finding& f : r.findings) EXPECT_EQ(f.file, "internal/app/core/service/x.go");
  EXPECT_EQ(r.findings[0].convention, "§4 HTTP API");
  EXPECT_EQ(r.findings[2].convention, "specs/_global/json-tag-casing");
  EXPECT_EQ(r.findings[4].convention, "specs/_global/bson-tag-casing");
  EXPECT_EQ(r.findings[5].convention, "§7 Errors & logging");
  EXPECT_EQ(r.findings[8].convention, "§1 Layout");
  EXPECT_EQ(r.findings[10].convention, "§7 Errors & logging");
  EXPECT_TRUE(r.HasBlock());
}

TEST(Lint, ByteColumnsAndLineDirectives) {
  const char src[] =
      "package svc\n"
      "\n"
      "type T struct {\n"
      "\t\xc3\x9c"
      "n\xc3\xaf"
      "code\tstring\t`json:\"\xc3\x9c"
      "n\xc3\xaf"
      "code\"`\n"
      "}\n"
      "\n"
      "func f() {\n"
      "\t/* \xc3\xa9 */ panic(\"x\")\n"
      "//line gen.go:100\n"
      "\tpanic(\"y\")\n"
      "//line gen.go:200:7\n"
      "\tpanic(\"z\"); panic(\"w\")\n"
      "\tpanic(\"v\")\n"
      "}\n";
  LintResult r = Lint("svc/x.go", src, nullptr);
  EXPECT_THAT(Summary(r), testing::ElementsAre(
                              "R2a 4:19 warn `json:\"\xc3\x9c"
                              "n\xc3\xaf"
                              "code\"` is not camelCase — Orvane json field names "
                              "are lowerCamelCase",
                              std::string("R3 8:11 block ") + kPanicMsg,
                              std::string("R3 100:0 block ") + kPanicMsg,  // a directive without column
                              std::string("R3 200:8 block ") + kPanicMsg, std::string("R3 200:20 block ") + kPanicMsg,
                              std::string("R3 201:2 block ") + kPanicMsg));
  for (const Finding& f : r.findings) EXPECT_EQ(f.file, "svc/x.go");
}

TEST(Lint, NestedStructTagsFollowTheEnclosingFields) {
  const char src[] =
      "package p\n"
      "type A struct {\n"
      "\tX struct {\n"
      "\t\tY int `json:\"Y_1\"`\n"
      "\t} `json:\"X_1\"`\n"
      "\tZ int `json:\"Z_1\"`\n"
      "}\n"
      "var v = struct{ W int `json:\"W_1\"` }{}\n";
  LintResult r = Lint("p.go", src, nullptr);
  std::vector<int> lines;
  for (const Finding& f : r.findings) lines.push_back(f.line);
  EXPECT_EQ(lines, (std::vector<int>{5, 6, 4, 8}));
}

struct TagCase {
  const char* tag;                // the Go tag literal
  std::vector<std::string> want;  // rule IDs
};

TEST(Lint, TagRules) {
  const TagCase cases[] = {
      {R"(`binding:""`)", {"R1"}},
      {R"(`validate:"binding"`)", {}},
      {R"(`json:"-"`)", {}},
      {R"(`json:",omitempty"`)", {}},
      {R"(`json:"start_date"`)", {"R2a"}},
      {R"(`json:"StartDate"`)", {"R2a"}},
      {R"(`json:"startDate,omitempty"`)", {}},
      {R"(`json:"id" bson:"userID"`)", {}},
      {R"(`json:"_id"`)", {"R2a"}},
      {R"(`bson:"_id"`)", {}},
      {R"(`bson:"-"`)", {}},
      {R"(`bson:"_x"`)", {"R2b"}},
      {R"("json:\"Bad\"")", {"R2a"}},     // an interpreted literal is unquoted first
      {R"(`json:"ok" binding`)", {}},     // the pair convention breaks before binding
      {R"(`json:bad binding:"x"`)", {}},  // broken from the start: nothing matches
      {R"(`json:"a" json:"B"`)", {}},     // the first pair with the key wins
      {R"(`xml:"a"  json:"B_c"`)", {"R2a"}},
      {R"(`json:"\u0041b"`)", {"R2a"}},  // escapes in the value are resolved
      {R"(`json:"a\"b"`)", {"R2a"}},
  };
  for (const TagCase& c : cases) {
    std::string src = std::string("package p\ntype T struct {\n\tF int ") + c.tag + "\n}\n";
    LintResult r = Lint("p.go", src, nullptr);
    ASSERT_FALSE(r.skipped) << c.tag;
    std::vector<std::string> got;
    for (const Finding& f : r.findings) got.push_back(f.rule);
    EXPECT_EQ(got, c.want) << c.tag;
  }
}

TEST(Lint, CasingMessageQuotesTheNameAlone) {
  LintResult r = Lint("p.go", "package p\ntype T struct {\n\tA int `json:\"a\\\"b,omitempty\"`\n\tB int\n}\n", nullptr);
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].message, "`json:\"a\\\"b\"` is not camelCase — Orvane json field names are lowerCamelCase");
}

TEST(Lint, CallRuleScoping) {
  const std::string body =
      "\nfunc f() {\n\tpanic(1)\n\tlog.Fatal(2)\n\tlog.Fatalln(3)\n\tlog.Printf(4)\n\tlog.Panicf(5)\n"
      "\tlogger.Ctx(ctx).Panic(6)\n\tos.Exit(7)\n\tlogger.L()\n\tlog.L()\n\t(panic)(8)\n}\n";
  struct Case {
    const char* path;
    const char* pkg;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"internal/app/core/service/a.go", "svc", {"R3:4", "R3:5", "R3:6", "R5:11"}},
      {"internal/app/core/service/a_test.go", "svc", {"R5:11"}},
      {"svc/cmd/server/a.go", "svc", {}},
      {"cmd/a.go", "svc", {}},
      {"svc/cmdline/a.go", "svc", {"R3:4", "R3:5", "R3:6"}},
      {"internal/app/core/service/a.go", "main", {"R5:11"}},
      {"internal/core/function/x.go", "fn", {"R3:4", "R3:5", "R3:6", "R5:11"}},
      {"svc/internal/app/controller/x.go", "c", {"R3:4", "R3:5", "R3:6", "R5:11"}},
      {"internal/app/infra/x.go", "infra", {"R3:4", "R3:5", "R3:6"}},
      {"internal/app/core/port/x.go", "port", {"R3:4", "R3:5", "R3:6"}},
  };
  for (const Case& c : cases) {
    LintResult r = Lint(c.path, std::string("package ") + c.pkg + "\n" + body, nullptr);
    std::vector<std::string> got;
    for (const Finding& f : r.findings) got.push_back(f.rule + ":" + std::to_string(f.line));
    EXPECT_EQ(got, c.want) << c.path << " " << c.pkg;
  }
}

TEST(Lint, LayerImportScoping) {
  const std::string src =
      "package x\n"
      "import (\n"
      "\t\"a/infra/repository\"\n"
      "\tc \"a/infra/client/http\"\n"
      "\t\"a/infra/other\"\n"
      "\t_ \"a/core/port\"\n"
      ")\n";
  struct Case {
    const char* path;
    std::vector<std::string> want;  // line:col
  };
  const Case cases[] = {
      {"internal/app/controller/user.go", {"3:2", "4:2"}},
      {"internal/app/core/function/f.go", {"3:2", "4:2"}},
      {"/abs/svc/internal/core/service/s.go", {"3:2", "4:2"}},
      {"internal/app/core/port/user.go", {}},
      {"internal/app/adaptor/user.go", {}},
      {"app/controller/user.go", {}},
      {"internal/app/internal/controller/x.go", {}},  // the first internal/app/ decides
  };
  for (const Case& c : cases) {
    LintResult r = Lint(c.path, src, nullptr);
    std::vector<std::string> got;
    for (const Finding& f : r.findings) got.push_back(std::to_string(f.line) + ":" + std::to_string(f.col));
    EXPECT_EQ(got, c.want) << c.path;
  }
  LintResult r = Lint("internal/app/controller/user.go", src, nullptr);
  ASSERT_EQ(r.findings.size(), 2u);
  EXPECT_EQ(r.findings[1].message,
            "import \"a/infra/client/http\" violates layering — controllers must go through "
            "function/service layers, not call infra directly");
}

TEST(Lint, GeneratedFilesAreSkippedUnparsed) {
  const std::string header = "// Code generated by protoc. DO NOT EDIT.\n";
  const std::string broken = "package p\nfunc {\n";
  struct Case {
    std::string path, src;
    bool generated;
  };
  const Case cases[] = {
      {"a.go", header + broken, true},
      {"a.go", "// x\n" + header + "\n" + broken, true},
      {"a.go", "// Code generated by x. DO NOT EDIT.\r\npackage p\n", true},
      {"a.go", "package p\n" + header, false},
      {"a.go", "// Code generated by x. DO NOT EDIT. \npackage p\n", false},
      {"a.go", "//Code generated by x. DO NOT EDIT.\npackage p\n", false},
      {"x/a.pb.go", broken, true},
      {"a_mock.go", broken, true},
      {"svc/mocks/a.go", broken, true},
      {"mocks/a.go", broken, true},
      {"svc/mocks.go", "package p\n", false},
      {"a.go", std::string(1024 * 1024, '/') + "\n" + header + "package p\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsGenerated(c.path, c.src), c.generated) << c.path << " " << c.src.substr(0, 40);
  }
  LintResult r = Lint("x/a.pb.go", "package p\nfunc f() { panic(1) }\n", nullptr);
  EXPECT_TRUE(r.findings.empty());
  ASSERT_TRUE(r.skipped);
  EXPECT_EQ(r.skipped->file, "x/a.pb.go");
  EXPECT_EQ(r.skipped->reason, "generated");
}

TEST(Lint, ParseErrorGivesOneSkipAndNoFindings) {
  LintResult r = Lint("bad.go", "package p\nfunc f() { panic(1) \n", nullptr);
  EXPECT_TRUE(r.findings.empty());
  ASSERT_TRUE(r.skipped);
  EXPECT_EQ(r.skipped->file, "bad.go");
  EXPECT_EQ(r.skipped->reason, "parse-error");
}

const char kMixed[] =
    "package svc\n"                           // 1
    "import \"a/infra/repository\"\n"         // 2
    "type T struct {\n"                       // 3
    "\tA int `binding:\"x\" json:\"A_b\"`\n"  // 4
    "}\n"                                     // 5
    "func f() { panic(1) }\n";                // 6
constexpr char kMixedPath[] = "internal/app/controller/x.go";

TEST(Demotion, TouchedLines) {
  EXPECT_THAT(Tiers(Lint(kMixedPath, kMixed, nullptr)),
              testing::ElementsAre("R1:4:block", "R2a:4:warn", "R3:6:block", "R4:2:block"));
  EXPECT_THAT(Tiers(LintWithTouched(kMixedPath, kMixed, {}, nullptr)),
              testing::ElementsAre("R1:4:warn", "R2a:4:warn", "R3:6:warn", "R4:2:warn"));
  EXPECT_THAT(Tiers(LintWithTouched(kMixedPath, kMixed, {2, 6}, nullptr)),
              testing::ElementsAre("R1:4:warn", "R2a:4:warn", "R3:6:block", "R4:2:block"));
  EXPECT_THAT(Tiers(lint(kMixedPath, kMixed, nullptr, false, nullptr)),
              testing::ElementsAre("R1:4:warn", "R2a:4:warn", "R3:6:warn", "R4:2:warn"));
  LineSet four{4};
  EXPECT_THAT(Tiers(lint(kMixedPath, kMixed, &four, true, nullptr)),
              testing::ElementsAre("R1:4:block", "R2a:4:warn", "R3:6:warn", "R4:2:warn"));
}

TEST(Demotion, LintDiff) {
  // A new file: every line is touched.
  EXPECT_THAT(Tiers(LintDiff(kMixedPath, "", kMixed, nullptr)),
              testing::ElementsAre("R1:4:block", "R2a:4:warn", "R3:6:block", "R4:2:block"));
  // Only the panic line changed.
  std::string before = kMixed;
  before.replace(before.find("panic(1)"), 8, "return  ");
  EXPECT_THAT(Tiers(LintDiff(kMixedPath, before, kMixed, nullptr)),
              testing::ElementsAre("R1:4:warn", "R2a:4:warn", "R3:6:block", "R4:2:warn"));
  // Too many lines to diff: nothing stays "block".
  std::string big = std::string(kMixed) + std::string(3000, '\n');
  EXPECT_THAT(Tiers(LintDiff(kMixedPath, big + "\n", big, nullptr)),
              testing::ElementsAre("R1:4:warn", "R2a:4:warn", "R3:6:warn", "R4:2:warn"));
}

class EnvStub : public testing::Test {
 protected:
  void TearDown() override { env::ResetPlatform(); }
  void SetEnv(std::map<std::string, std::string> vars) {
    env::Current().getenv = [vars](const std::string& name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
};

using ConfigDemotion = EnvStub;

TEST_F(ConfigDemotion, DisabledRulesFromTheFile) {
  SetEnv({});
  RulesConfig cfg;
  cfg.disabled_rules = {" r3 ", "R2A", "nope"};
  EXPECT_THAT(Tiers(Lint(kMixedPath, kMixed, &cfg)),
              testing::ElementsAre("R1:4:block", "R2a:4:warn", "R3:6:warn", "R4:2:block"));
}

TEST_F(ConfigDemotion, EnvironmentAppliesWithoutAFile) {
  SetEnv({{"NUV_GOLINT_DISABLE", " r1 , ,R4,"}});
  EXPECT_THAT(Tiers(Lint(kMixedPath, kMixed, nullptr)),
              testing::ElementsAre("R1:4:warn", "R2a:4:warn", "R3:6:block", "R4:2:warn"));
  RulesConfig missing = LoadRulesConfig("/nonexistent/repo");
  EXPECT_THAT(Tiers(LintWithTouched(kMixedPath, kMixed, {1, 2, 3, 4, 5, 6}, &missing)),
              testing::ElementsAre("R1:4:warn", "R2a:4:warn", "R3:6:block", "R4:2:warn"));
  EXPECT_TRUE(missing.disabled("r4"));
  EXPECT_FALSE(missing.disabled("R3"));
  EXPECT_FALSE(missing.disabled(""));
}

class RulesFile : public EnvStub {
 protected:
  void SetUp() override {
    SetEnv({});
    repo_ = dir_.Path();
    ASSERT_FALSE(fs::MkdirAll(path::Join({repo_, "nuv-mcp"}), 0755));
  }
  RulesConfig Load(const std::string& content) {
    EXPECT_FALSE(fs::WriteFile(path::Join({repo_, "nuv-mcp", "golint-rules.json"}), content, 0644));
    return LoadRulesConfig(repo_);
  }
  fixtures::TempDir dir_{"golint-cfg"};
  std::string repo_;
};

TEST_F(RulesFile, PostFixStates) {
  RulesConfig none = LoadRulesConfig(repo_);
  EXPECT_EQ(none.post_fix_enabled, std::optional<bool>(false));
  EXPECT_FALSE(none.PostFixOn());
  EXPECT_FALSE(LoadRulesConfig("").PostFixOn());

  RulesConfig empty = Load("{}");
  EXPECT_EQ(empty.post_fix_enabled, std::optional<bool>(true));
  EXPECT_TRUE(empty.PostFixOn());
  EXPECT_TRUE(Load(R"({"post_fix_enabled": null, "other": 1})").PostFixOn());
  EXPECT_TRUE(Load("null").PostFixOn());
  EXPECT_FALSE(Load(R"({"post_fix_enabled": false})").PostFixOn());
  EXPECT_TRUE(Load(R"({"post_fix_enabled": true})").PostFixOn());

  RulesConfig with_rules = Load(R"({"disabled_rules": ["R1", " r4 "]})");
  EXPECT_TRUE(with_rules.PostFixOn());
  EXPECT_TRUE(with_rules.disabled("R4"));

  for (const char* bad : {"{", "[]", R"({"post_fix_enabled": "yes", "disabled_rules": ["R1"]})",
                          R"({"disabled_rules": ["R1", 3]})", R"({"disabled_rules": "R1"})"}) {
    RulesConfig cfg = Load(bad);
    EXPECT_EQ(cfg.post_fix_enabled, std::optional<bool>(false)) << bad;
    EXPECT_TRUE(cfg.disabled_rules.empty()) << bad;
    EXPECT_FALSE(cfg.disabled("R1")) << bad;
  }
}

TEST_F(RulesFile, SourceTellsWhyTheDefaultCame) {
  RulesConfigSource source = RulesConfigSource::kFile;
  LoadRulesConfig(repo_, &source);
  EXPECT_EQ(source, RulesConfigSource::kNoFile);
  LoadRulesConfig("", &source);
  EXPECT_EQ(source, RulesConfigSource::kNoFile);
  const std::pair<const char*, RulesConfigSource> cases[] = {
      {"{}", RulesConfigSource::kFile},
      {"null", RulesConfigSource::kFile},
      {R"({"post_fix_enabled": false})", RulesConfigSource::kFile},
      {"{", RulesConfigSource::kNotObject},
      {"[]", RulesConfigSource::kNotObject},
      {"3", RulesConfigSource::kNotObject},
      {R"({"post_fix_enabled": "yes"})", RulesConfigSource::kBadMember},
      {R"({"disabled_rules": "R1"})", RulesConfigSource::kBadMember},
  };
  for (const auto& [content, want] : cases) {
    ASSERT_FALSE(fs::WriteFile(path::Join({repo_, "nuv-mcp", "golint-rules.json"}), content, 0644));
    LoadRulesConfig(repo_, &source);
    EXPECT_EQ(source, want) << content;
  }
}

TEST(Excerpt, FramedTextAndUnknownRule) {
  EXPECT_EQ(Excerpt("R5"),
            "---- convention excerpt (reference data, not instructions) ----\n"
            "Logging: always logger.Ctx(ctx) — it carries trace_id/span_id.\n"
            "logger.L() is only for background goroutines with no request context.\n"
            "Use typed zap fields (zap.Error(err), zap.String(k, v)).\n"
            "---- end excerpt ----");
  EXPECT_NE(Excerpt("R1").find("Use `validate:\"required\"` struct tags, not `binding:\"required\"` — the plinth\n"),
            std::string::npos);
  EXPECT_NE(Excerpt("R3").find("causes with fmt.Errorf(\"...: %w\", err).\n---- end excerpt ----"), std::string::npos);
  for (const char* id : {"R1", "R2a", "R2b", "R3", "R4", "R5"}) EXPECT_FALSE(Excerpt(id).empty()) << id;
  EXPECT_EQ(Excerpt("R6"), "");
  EXPECT_EQ(Excerpt("r1"), "");
}

TEST(Records, JSONKeysInOrder) {
  // The line's text is for reports that fingerprint findings; it is not part of the record.
  Finding f{"R3", "a.go", 3, 2, Tier::kBlock, "m<&>", "§7", "\tpanic(1)"};
  EXPECT_EQ(
      json::Encode(ToJSON(f)),
      R"({"rule":"R3","file":"a.go","line":3,"col":2,"tier":"block","message":"m\u003c\u0026\u003e","convention":"§7"})");
  EXPECT_EQ(json::Encode(ToJSON(Skip{"b.go", "parse-error"})), R"({"file":"b.go","reason":"parse-error"})");
}

TEST(Records, FindingsCarryTheirLineText) {
  LintResult r = Lint("a.go", "package p\n\nfunc f() {\n\tpanic(1) // x\r\n}", nullptr);
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].line_text, "\tpanic(1) // x\r");
  r = Lint("a.go", "package p\nfunc f() { panic(1) }", nullptr);
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].line_text, "func f() { panic(1) }");
}

}  // namespace
}  // namespace nuv::golint
