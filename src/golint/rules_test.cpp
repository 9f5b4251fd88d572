#include "golint/rules.h"

#include <gtest/gtest.h>

namespace nuv::golint {
namespace {

TEST(LayerRoot, Table) {
  struct Case {
    const char* path;
    std::optional<std::string_view> want;
  };
  const Case cases[] = {
      {"internal/app/controller/x.go", "controller/x.go"},
      {"/w/svc/internal/app/core/service/x.go", "core/service/x.go"},
      {"/w/internal/svc/internal/app/x.go", "x.go"},  // internal/app/ is tried first
      {"internal/core/x.go", "core/x.go"},
      {"/w/internal/a/internal/b.go", "a/internal/b.go"},
      {"svc/internals/x.go", std::nullopt},
      {"x.go", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(layerRoot(c.path), c.want) << c.path;
}

TEST(IsUnderDirSegment, Table) {
  EXPECT_TRUE(isUnderDirSegment("cmd/x.go", "cmd"));
  EXPECT_TRUE(isUnderDirSegment("a/cmd/x.go", "cmd"));
  EXPECT_FALSE(isUnderDirSegment("a/cmdx/x.go", "cmd"));
  EXPECT_FALSE(isUnderDirSegment("a/xcmd/x.go", "cmd"));
  EXPECT_FALSE(isUnderDirSegment("cmd", "cmd"));
}

TEST(LookupTag, Table) {
  EXPECT_EQ(LookupTag(R"(json:"a,omitempty" bson:"b")", "bson"), "b");
  EXPECT_EQ(LookupTag(R"(  binding:"")", "binding"), "");
  EXPECT_EQ(LookupTag(R"(json:"a\tb")", "json"), "a\tb");
  EXPECT_EQ(LookupTag(R"(json:"a\qb")", "json"), std::nullopt);  // a value that does not unquote
  EXPECT_EQ(LookupTag(R"(json:"unterminated)", "json"), std::nullopt);
  EXPECT_EQ(LookupTag(R"(json :"a")", "json"), std::nullopt);
  EXPECT_EQ(LookupTag("", "json"), std::nullopt);
}

TEST(BadTagCasing, MessageAndAllowedNames) {
  EXPECT_EQ(badTagCasing(R"(bson:"_id")", "bson", {"-", "_id"}), std::nullopt);
  EXPECT_EQ(badTagCasing(R"(bson:"Start_Date,omitempty")", "bson", {"-", "_id"}),
            "`bson:\"Start_Date\"` is not camelCase — Orvane bson field names are lowerCamelCase");
  EXPECT_EQ(badTagCasing("json:\"a\\x01\"", "json", {"-"}),
            "`json:\"a\\x01\"` is not camelCase — Orvane json field names are lowerCamelCase");
  EXPECT_EQ(badTagCasing(R"(xml:"A")", "json", {"-"}), std::nullopt);
}

}  // namespace
}  // namespace nuv::golint
