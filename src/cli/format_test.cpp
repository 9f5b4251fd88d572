#include "cli/format.h"

#include <gtest/gtest.h>

#include <sstream>

namespace nuv::cli {
namespace {

TEST(EmitTest, JSONAndTextLines) {
  struct Case {
    bool json;
    std::string status, message, want;
  };
  for (const Case& c : std::vector<Case>{
           {true, "ok", "registered <nuv> & done",
            "{\"status\":\"ok\",\"message\":\"registered \\u003cnuv\\u003e \\u0026 done\"}\n"},
           {true, "unchanged", "", "{\"status\":\"unchanged\"}\n"},
           {false, "ok", "registered", "registered\n"},
           {false, "error", "", "\n"},
       }) {
    std::ostringstream out;
    Error given = Error::New("cause");
    Error got = emit(out, c.json, c.status, c.message, given);
    EXPECT_EQ(out.str(), c.want);
    EXPECT_TRUE(Is(got, given) || got.Text() == "cause");
  }
  std::ostringstream out;
  EXPECT_TRUE(Is(emit(out, true, "error", "x", ErrQuietExit), ErrQuietExit));
  EXPECT_FALSE(emit(out, false, "ok", "x", Error()));
}

TEST(PrintJSONTest, IndentedWithTrailingNewline) {
  json::Record r;
  r["b"] = "<&>";
  r["a"] = json::Record::array();
  r["n"] = 1;
  std::ostringstream out;
  EXPECT_FALSE(PrintJSON(out, r));
  EXPECT_EQ(out.str(), "{\n  \"b\": \"\\u003c\\u0026\\u003e\",\n  \"a\": [],\n  \"n\": 1\n}\n");
}

TEST(QuietExitTest, RecognisedWhenWrapped) {
  EXPECT_TRUE(Is(Error::Wrap("go-lint", ErrQuietExit), ErrQuietExit));
  EXPECT_FALSE(Is(Error::New(ErrQuietExit.Text()), ErrQuietExit));
}

}  // namespace
}  // namespace nuv::cli
