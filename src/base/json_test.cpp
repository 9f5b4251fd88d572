#include "base/json.h"

#include <gtest/gtest.h>

#include <string>

namespace nuv::json {
namespace {

TEST(JsonEncode, Floats) {
  const struct {
    double in;
    const char* want;
  } cases[] = {
      {1.0, "1"},
      {1e-7, "1e-7"},
      {1e21, "1e+21"},
      {123456789012345678.0, "123456789012345680"},
      {-0.0, "-0"},
      {0.0, "0"},
      {0.000001, "0.000001"},
      {1e20, "100000000000000000000"},
      {9.999999e20, "999999900000000000000"},
      {0.1, "0.1"},
      {1.5e-10, "1.5e-10"},
      {-2.5e-8, "-2.5e-8"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {1234567.125, "1234567.125"},
      {0.0000012345, "0.0000012345"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(Value(c.in)), c.want) << c.in;
}

TEST(JsonEncode, Integers) {
  EXPECT_EQ(Encode(Value(int64_t{-9223372036854775807 - 1})), "-9223372036854775808");
  EXPECT_EQ(Encode(Value(uint64_t{18446744073709551615u})), "18446744073709551615");
  EXPECT_EQ(Encode(Value(42)), "42");
}

TEST(JsonEncode, Strings) {
  const struct {
    std::string in;
    const char* want;
  } cases[] = {
      {"<a>&b", R"("\u003ca\u003e\u0026b")"},
      {"x\u2028y\u2029", R"("x\u2028y\u2029")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\b\f", R"("\b\f")"},
      {"a\xff"
       "b\xc3",
       R"("a\ufffdb\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate is three bad bytes
      {"tab\there\nnl\r\"q\\", R"("tab\there\nnl\r\"q\\")"},
      {"é中😀/", "\"é中😀/\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(Value(c.in)), c.want);
    EXPECT_EQ(EncodeString(c.in), c.want);
  }
}

TEST(JsonEncode, GenericObjectsSortKeys) {
  Value v = Value::object();
  v["b"] = 1;
  v["a"] = Value::array();
  v["c"] = Value{{"z", "<"}, {"y", Value::object()}};
  v["B"] = 2.5;
  v["é"] = true;
  v["list"] = Value{1, "x", nullptr, false};
  EXPECT_EQ(Encode(v), R"({"B":2.5,"a":[],"b":1,"c":{"y":{},"z":"\u003c"},"list":[1,"x",null,false],"é":true})");
  EXPECT_EQ(EncodeIndent(v),
            "{\n"
            "  \"B\": 2.5,\n"
            "  \"a\": [],\n"
            "  \"b\": 1,\n"
            "  \"c\": {\n"
            "    \"y\": {},\n"
            "    \"z\": \"\\u003c\"\n"
            "  },\n"
            "  \"list\": [\n"
            "    1,\n"
            "    \"x\",\n"
            "    null,\n"
            "    false\n"
            "  ],\n"
            "  \"é\": true\n"
            "}");
}

TEST(JsonEncode, RecordsKeepFieldOrder) {
  Record r;
  r["status"] = "ok";
  r["a<b"] = 1.0;
  r["nested"] = Record{{"z", 1}, {"a", 2}};
  EXPECT_EQ(Encode(r), R"({"status":"ok","a\u003cb":1,"nested":{"z":1,"a":2}})");
  EXPECT_EQ(EncodeIndent(r),
            "{\n  \"status\": \"ok\",\n  \"a\\u003cb\": 1,\n  \"nested\": {\n    \"z\": 1,\n    \"a\": 2\n  }\n}");
  EXPECT_EQ(EncodeIndent(Record::object()), "{}");
  EXPECT_EQ(EncodeIndent(Value::array()), "[]");
}

TEST(JsonParse, ErrorTexts) {
  const struct {
    std::string in;
    const char* want;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"  \n", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {"\"", "unexpected end of JSON input"},
      {R"({"a":[1,{"b":2}])", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"{x", "invalid character 'x' looking for beginning of object key string"},
      {R"({"a" 1})", "invalid character '1' after object key"},
      {R"({"a":1 x)", "invalid character 'x' after object key:value pair"},
      {"[1 x", "invalid character 'x' after array element"},
      {"1 x", "invalid character 'x' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"\"a\x01", "invalid character '\\x01' in string literal"},
      {"tru", "invalid character ' ' in literal true (expecting 'e')"},
      {"trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"nulL", "invalid character 'L' in literal null (expecting 'l')"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"-", "invalid character ' ' in numeric literal"},
      {"1.x", "invalid character 'x' after decimal point in numeric literal"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {R"("\q")", "invalid character 'q' in string escape code"},
      {R"("\u12x4")", "invalid character 'x' in \\u hexadecimal character escape"},
      {"'", "invalid character '\\'' looking for beginning of value"},
      {"\"a\":", "invalid character ':' after top-level value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
      {"\xff", "invalid character 'ÿ' looking for beginning of value"},
      {"\x01", "invalid character '\\x01' looking for beginning of value"},
      {"1e400", "json: cannot unmarshal number 1e400 into Go value of type float64"},
      {"[1e400, x]", "invalid character 'x' looking for beginning of value"},
  };
  for (const auto& c : cases) {
    Result<Value> r = Parse(c.in);
    ASSERT_FALSE(r.Ok()) << c.in;
    EXPECT_EQ(r.error().Text(), c.want) << c.in;
    EXPECT_FALSE(Valid(c.in));
  }
}

TEST(JsonParse, DeepNestingIsAnError) {
  std::string deep(10000, '[');
  deep += std::string(10000, ']');
  EXPECT_TRUE(Parse(deep).Ok());
  std::string deeper(10001, '[');
  deeper += std::string(10001, ']');
  Result<Value> r = Parse(deeper);
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.error().Text(), "exceeded max depth");
  EXPECT_FALSE(Parse(std::string(1000000, '{')).Ok());
}

TEST(JsonParse, Values) {
  Result<Value> r = Parse(R"( {"b": [1, 2.5, -0, 1e2, true, false, null], "a": {"x": "y"}, "a": "last"} )");
  ASSERT_TRUE(r.Ok()) << r.error().Text();
  EXPECT_EQ(Encode(*r), R"({"a":"last","b":[1,2.5,-0,100,true,false,null]})");
  EXPECT_TRUE((*r)["b"][0].is_number_float());
  EXPECT_TRUE(Valid("[]"));
}

// Integers a double cannot hold come back exactly as written; other numbers
// keep the double's shortest form.
TEST(JsonParse, BigIntegersSurviveExactly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"12345678901234567890", "12345678901234567890"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9007199254740993", "9007199254740993"},
      {"9007199254740992", "9007199254740992"},
      {"1152921504606846976", "1152921504606846976"},
      {"18446744073709551616", "18446744073709552000"},  // beyond 64 bits: the double
      {"12345678901234567890.0", "12345678901234567000"},
      {"1234567890123456789e1", "12345678901234567000"},
      {"123", "123"},
  };
  for (const auto& [in, want] : cases) {
    Result<Value> r = Parse("{\"k\":" + in + "}");
    ASSERT_TRUE(r.Ok()) << in;
    EXPECT_EQ(EncodeIndent(*r), "{\n  \"k\": " + want + "\n}") << in;
  }
}

TEST(JsonParse, StringDecoding) {
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {R"("\ud83d\ude00")", "😀"},
      {R"("\ud83d")", "\uFFFD"},
      {R"("\ud83dx")", "\uFFFDx"},
      {R"("\ude00")", "\uFFFD"},
      {R"("\ud83d\u0041")", "\uFFFDA"},
      {"\"a\xff"
       "b\"",
       "a\uFFFDb"},
      {R"("\/\b\f\n\r\t\"\\")", "/\b\f\n\r\t\"\\"},
      {R"("\u00e9\u0000")", std::string("é\0", 3)},
  };
  for (const auto& c : cases) {
    Result<Value> r = Parse(c.in);
    ASSERT_TRUE(r.Ok()) << c.in;
    EXPECT_EQ(r->get<std::string>(), c.want) << c.in;
  }
}

TEST(JsonGet, StrictMembers) {
  Value v = *Parse(R"({"name": "n", "flag": true, "num": 3, "list": ["a", null, "b"], "bad": [1], "nul": null,
                      "Mixed_Case": "m"})");
  EXPECT_EQ(*GetString(v, "Rec", "name"), "n");
  EXPECT_EQ(*GetString(v, "Rec", "absent", "fb"), "fb");
  EXPECT_EQ(*GetString(v, "Rec", "nul", "fb"), "fb");
  EXPECT_EQ(*GetString(v, "Rec", "mixed_case"), "m");
  EXPECT_EQ(GetString(v, "Rec", "num").error().Text(),
            "json: cannot unmarshal number into Go struct field Rec.num of type string");
  EXPECT_EQ(GetString(v, "Rec", "list").error().Text(),
            "json: cannot unmarshal array into Go struct field Rec.list of type string");
  EXPECT_TRUE(*GetBool(v, "Rec", "flag"));
  EXPECT_EQ(GetBool(v, "Rec", "name").error().Text(),
            "json: cannot unmarshal string into Go struct field Rec.name of type bool");
  EXPECT_EQ(*GetStringList(v, "Rec", "list"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(GetStringList(v, "Rec", "absent")->empty());
  EXPECT_EQ(GetStringList(v, "Rec", "bad").error().Text(),
            "json: cannot unmarshal number into Go struct field Rec.bad of type string");
  EXPECT_EQ(GetStringList(v, "Rec", "flag").error().Text(),
            "json: cannot unmarshal bool into Go struct field Rec.flag of type []string");
}

}  // namespace
}  // namespace nuv::json

namespace nuv::json {
namespace {

TEST(JsonParse, OffsetsOfEveryValue) {
  const std::string text = "{\"a\": [1, {\"b\": \"x\"}, [true]],\n \"c\": null, \"a2\": [[], {}]}";
  Offsets at;
  auto doc = Parse(text, &at);
  ASSERT_TRUE(doc.Ok());
  const Value& v = *doc;
  const std::pair<const Value*, std::string_view> cases[] = {
      {&v["a"], "[1,"},           {&v["a"][0], "1,"},      {&v["a"][1], "{\"b\""},
      {&v["a"][1]["b"], "\"x\""}, {&v["a"][2], "[true]"},  {&v["a"][2][0], "true]"},
      {&v["c"], "null"},          {&v["a2"][0], "[], {}"}, {&v["a2"][1], "{}]"},
  };
  for (const auto& [node, starts_with] : cases) {
    EXPECT_EQ(text.substr(at.Of(*node), starts_with.size()), starts_with);
  }
  EXPECT_EQ(at.Of(v), 0u);
}

TEST(JsonParse, ErrorsCarryTheirOffset) {
  const std::pair<std::string, size_t> cases[] = {
      {"", 0},      {"{\"a\": tru}", 9},  {"[1, 2,]", 6},    {"{\"a\" 1}", 5},
      {"[1] x", 4}, {"[1, 1e999, 2]", 4}, {"[\"a\nb\"]", 3},
  };
  for (const auto& [text, offset] : cases) {
    auto doc = Parse(text);
    ASSERT_FALSE(doc.Ok()) << text;
    EXPECT_EQ(doc.error().Offset(), offset) << text << ": " << doc.error().Text();
  }
}

TEST(JsonGet, TypeErrorsCarryTheOffsetOfTheValue) {
  const std::string text = "{\"s\": 1, \"b\": \"no\", \"l\": [\"a\", false]}";
  Offsets at;
  auto doc = Parse(text, &at);
  ASSERT_TRUE(doc.Ok());
  EXPECT_EQ(GetString(*doc, "R", "s", "", &at).error().Offset(), 6u);
  EXPECT_EQ(GetBool(*doc, "R", "b", false, &at).error().Offset(), 14u);
  EXPECT_EQ(GetStringList(*doc, "R", "l", &at).error().Offset(), 31u);
  EXPECT_EQ(GetString(*doc, "R", "s").error().Offset(), std::string::npos);
}

}  // namespace
}  // namespace nuv::json
