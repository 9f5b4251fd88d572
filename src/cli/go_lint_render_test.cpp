// The go-lint forms that the black-box tests cannot reach: the warnings for
// names a range gives outside the work tree and Go files git shows no text for.
#include "cli/go_lint_render.h"

#include <gtest/gtest.h>

#include <sstream>

namespace nuv::cli {
namespace {

using Why = golint::Report::Why;

TEST(GoLintWarnings, OneLinePerThingNotLinted) {
  golint::Report r;
  r.missed = {
      {"../up\x1b.go", golint::Origin::kRange, "outside the repository", false, Why::kOutsideRepo},
      {"bin\x1b.go", golint::Origin::kRange, "git showed no text diff", true, Why::kNoTextDiff},
      {"", golint::Origin::kRange, "invalid diff range \"-x\"", true, Why::kRangeFailed},
      {"missing.go", golint::Origin::kArgument, "open missing.go: no such file or directory", true, Why::kUnreadable},
  };
  std::ostringstream err;
  PrintGoLintWarnings(err, r);
  EXPECT_EQ(err.str(),
            "nuv go-lint: skipping path outside repo: ../up\\x1b.go\n"
            "nuv go-lint: git showed no text diff for bin\\x1b.go — not linted\n"
            "nuv go-lint: invalid diff range \"-x\"\n"
            "nuv go-lint: read missing.go: open missing.go: no such file or directory\n");
  EXPECT_TRUE(r.Incomplete());
  EXPECT_FALSE(r.HasBlock());
}

}  // namespace
}  // namespace nuv::cli
