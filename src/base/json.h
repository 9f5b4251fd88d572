// JSON: one writer for every byte the program writes, one strict reader.
//
// Values are nlohmann::json (objects keep keys in byte order, as Go's maps
// are written) or nlohmann::ordered_json (records: members in the order they
// were added; leave out omit-when-empty fields by not adding them).
//
// The writer produces Go's encoding/json bytes exactly:
//  - "<", ">", "&", U+2028, U+2029 escaped as \u003c, \u003e, \u0026, \u2028, \u2029;
//    \n \r \t \b \f and \" \\ short escapes; other control bytes as \u00XX;
//    invalid UTF-8 as \ufffd;
//  - floats as the shortest round-trip text: plain decimal for 1e-6 <= |x| < 1e21,
//    exponent form otherwise with a two-digit negative exponent shortened
//    (1e-7, 1e+21); -0 as "-0"; integers exactly;
//  - compact (no spaces) or indented (two spaces a level, "key": value, empty
//    objects and arrays as {} and []).
//
// The reader follows Go's decoder: numbers decode as double (Go's float64 in
// an interface value), except integers beyond 2^53 that fit 64 bits, which
// are kept exact (a double would change them); duplicate keys keep the last, errors carry Go's texts
// ("unexpected end of JSON input", "invalid character 'x' looking for
// beginning of value", ...).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"

namespace nuv::json {

using Value = nlohmann::json;           // generic: keys sorted
using Record = nlohmann::ordered_json;  // record: fields in declared order

// Compact encoding, no trailing newline.
std::string Encode(const Value& v);
std::string Encode(const Record& v);
// Two-space indented encoding, no trailing newline.
std::string EncodeIndent(const Value& v);
std::string EncodeIndent(const Record& v);
// A JSON string literal with Go's escaping (quotes included).
std::string EncodeString(std::string_view s);

// Where the values of a parsed document start in its text, so that messages
// can point into it (text::LineColumn turns an offset into a line and column).
// Valid while the parsed value is neither copied nor changed: it knows the
// document's values by their addresses.
class Offsets {
 public:
  // The byte offset at which v starts; the document's own start for a value
  // it does not know (the root, which moves when it is returned).
  size_t Of(const Value& v) const;

 private:
  friend class Parser;
  std::unordered_map<const Value*, size_t> at_;
  size_t root_ = 0;
};

// Parses one JSON document (surrounding white space allowed). Numbers become
// doubles, apart from integers beyond 2^53 that fit 64 bits (kept exact).
// Errors have Go's decoder texts and the byte offset of the problem
// (Error::Offset). With offsets, where each value starts is recorded.
Result<Value> Parse(std::string_view text, Offsets* offsets = nullptr);
// True when text is one well-formed JSON document.
bool Valid(std::string_view text);

// The member Go's decoder fills for key: an exact match, else the first
// member equal under case folding. Null when obj is not an object or has none.
const Value* FindMember(const Value& obj, const std::string& key);
Value* FindMember(Value& obj, const std::string& key);

// Strict member readers for records: a member that is absent or null gives
// the fallback; a member of the wrong type is an error naming the field:
// "json: cannot unmarshal <kind> into Go struct field <record>.<key> of type <type>".
// With the document's offsets, the error carries the offset of the value at fault.
Result<std::string> GetString(const Value& obj, const std::string& record, const std::string& key,
                              std::string fallback = "", const Offsets* at = nullptr);
Result<bool> GetBool(const Value& obj, const std::string& record, const std::string& key, bool fallback = false,
                     const Offsets* at = nullptr);
Result<std::vector<std::string>> GetStringList(const Value& obj, const std::string& record, const std::string& key,
                                               const Offsets* at = nullptr);

// The Go decoder's word for a value's kind in its type errors: "string",
// "number", "bool", "array", "object" ("null" for null, which the decoder
// never reports).
const char* KindName(const Value& v);
// The Go decoder's type-mismatch error for v: "json: cannot unmarshal <kind>
// into <target>", for example target "Go value of type config.Config" or
// "Go struct field Config.repo_path of type string".
// With the document's offsets, the error carries v's offset.
Error UnmarshalTypeError(const Value& v, std::string_view target, const Offsets* at = nullptr);

}  // namespace nuv::json
