// The rule table and the six checks. Each check sees one parsed file and
// returns findings with only line, col and message filled; the engine adds
// rule, tier, convention and file. The checks are syntactic: names as written,
// no import, type or scope resolution.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "golint/golint.h"
#include "goparse/ast.h"

namespace nuv::golint {

// What a check receives. The walk is done once, up front: structs and calls
// hold every StructType and CallExpr of the file in pre-order, source order.
struct FileContext {
  std::string_view path;  // as the caller passed it
  const goparse::File* file = nullptr;
  std::vector<const goparse::StructType*> structs;
  std::vector<const goparse::CallExpr*> calls;

  // Builds the context and its node lists from a parsed file.
  static FileContext From(std::string_view path, const goparse::File& file);
  // A finding at p (1-based line and byte column after //line directives).
  Finding At(goparse::Pos p, std::string message) const;
  const goparse::FileNode& ast() const { return file->Root(); }
};

struct Rule {
  const char* ID;
  Tier tier;
  const char* Convention;
  std::vector<Finding> (*Check)(const FileContext&);
  const char* summary;  // one sentence: what the rule flags
  const char* name;     // what the rule asks for, in PascalCase (code-scanning services show it)
};

// R1, R2a, R2b, R3, R4, R5: the order in which findings are reported.
std::span<const Rule> rules();

std::vector<Finding> checkBindingTag(const FileContext& ctx);
std::vector<Finding> checkJSONTagCasing(const FileContext& ctx);
std::vector<Finding> checkBSONTagCasing(const FileContext& ctx);
std::vector<Finding> checkPanic(const FileContext& ctx);
std::vector<Finding> checkLayerImports(const FileContext& ctx);
std::vector<Finding> checkLoggerL(const FileContext& ctx);

// A tag test: given the unquoted tag text, a message when the tag offends.
using TagTest = std::optional<std::string> (*)(std::string_view tag);
// For every struct in walk order, every tagged field in order: unquote the
// tag (skipping it when that fails) and record a finding at the tag literal
// when the test returns a message.
std::vector<Finding> walkStructTags(const FileContext& ctx, TagTest test);

// The value of key in a struct tag, by the Go struct-tag convention
// (key:"value" pairs separated by spaces; the first pair with the key wins);
// nullopt when absent or when the tag breaks the convention before it.
std::optional<std::string> LookupTag(std::string_view tag, std::string_view key);

// The casing test of R2a and R2b: a message when key's name (the value up to
// the first comma) is not empty, not allowed and not lowerCamelCase.
std::optional<std::string> badTagCasing(std::string_view tag, std::string_view key,
                                        std::initializer_list<std::string_view> allowed);

// For a call of X.Sel with X a bare identifier: {X, Sel}.
std::optional<std::pair<std::string_view, std::string_view>> selectorCall(const goparse::CallExpr& call);

// The path relative to the service layout root (after internal/app/, else
// after internal/); nullopt outside the layout.
std::optional<std::string_view> layerRoot(std::string_view path);
bool underAny(std::string_view rel, std::initializer_list<std::string_view> prefixes);
// path begins with "<segment>/" or contains "/<segment>/".
bool isUnderDirSegment(std::string_view path, std::string_view segment);

}  // namespace nuv::golint
