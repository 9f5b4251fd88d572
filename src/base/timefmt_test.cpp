#include "base/timefmt.h"

#include <gtest/gtest.h>

namespace nuv::timefmt {
namespace {

TEST(Time, Format) {
  EXPECT_EQ(FormatRFC3339Nano(Instant{}), "0001-01-01T00:00:00Z");
  EXPECT_EQ(FormatRFC3339Nano(Instant{1741064767, 123456000}), "2025-03-04T05:06:07.123456Z");
  EXPECT_EQ(FormatRFC3339Nano(Instant{1741064767, 0}), "2025-03-04T05:06:07Z");
  EXPECT_EQ(FormatRFC3339Nano(Instant{1741064767, 1}), "2025-03-04T05:06:07.000000001Z");
  EXPECT_EQ(FormatRFC3339Nano(Instant{-1, 500000000}), "1969-12-31T23:59:59.5Z");
  EXPECT_EQ(FormatRFC3339Nano(Instant{951782400, 0}), "2000-02-29T00:00:00Z");
}

TEST(Time, Parse) {
  const struct {
    const char* in;
    const char* want;
  } ok[] = {
      {"2025-03-04T05:06:07Z", "2025-03-04T05:06:07Z"},
      {"2025-03-04T05:06:07.123456789+02:00", "2025-03-04T03:06:07.123456789Z"},
      {"2025-03-04T5:06:07Z", "2025-03-04T05:06:07Z"},
      {"2025-03-04T05:06:07.5Z", "2025-03-04T05:06:07.5Z"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : ok) {
    Result<Instant> t = ParseRFC3339(c.in);
    ASSERT_TRUE(t.Ok()) << c.in << ": " << t.error().Text();
    EXPECT_EQ(FormatRFC3339Nano(*t), c.want);
  }
  EXPECT_TRUE(ParseRFC3339("0001-01-01T00:00:00Z")->IsZero());
  const struct {
    const char* in;
    const char* want;
  } bad[] = {
      {"x", R"(parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006")"},
      {"2025-13-01T00:00:00Z", R"(parsing time "2025-13-01T00:00:00Z": month out of range)"},
      {"2025-02-30T00:00:00Z", R"(parsing time "2025-02-30T00:00:00Z": day out of range)"},
      {"2025-03-04", R"(parsing time "2025-03-04" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "T")"},
      {"2025-03-04T05:06:07",
       R"(parsing time "2025-03-04T05:06:07" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "Z07:00")"},
      {"2025-03-04T05:06:07Zjunk", R"(parsing time "2025-03-04T05:06:07Zjunk": extra text: "junk")"},
      {"2025-03-04T25:06:07Z", R"(parsing time "2025-03-04T25:06:07Z": hour out of range)"},
      {"2025-03-04T05:06:07+0200",
       R"(parsing time "2025-03-04T05:06:07+0200" as "2006-01-02T15:04:05Z07:00": cannot parse "+0200" as "Z07:00")"},
  };
  for (const auto& c : bad) {
    Result<Instant> t = ParseRFC3339(c.in);
    ASSERT_FALSE(t.Ok()) << c.in;
    EXPECT_EQ(t.error().Text(), c.want);
  }
}

TEST(Time, Now) {
  Instant now = Now();
  EXPECT_GT(now.sec, 1700000000);
}

}  // namespace
}  // namespace nuv::timefmt
