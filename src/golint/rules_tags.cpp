// R1, R2a, R2b: struct field tags.
#include "base/text.h"
#include "golint/patterns.h"
#include "golint/rules.h"

namespace nuv::golint {

std::vector<Finding> walkStructTags(const FileContext& ctx, TagTest test) {
  std::vector<Finding> out;
  for (const goparse::StructType* st : ctx.structs) {
    if (st->fields == nullptr) continue;
    for (const goparse::Field* field : st->fields->list) {
      if (field->tag == nullptr) continue;
      std::optional<std::string> tag = text::Unquote(field->tag->value);
      if (!tag) continue;
      if (std::optional<std::string> message = test(*tag)) {
        out.push_back(ctx.At(field->tag->pos, std::move(*message)));
      }
    }
  }
  return out;
}

std::optional<std::string> LookupTag(std::string_view tag, std::string_view key) {
  while (!tag.empty()) {
    size_t i = 0;
    while (i < tag.size() && tag[i] == ' ') ++i;
    tag.remove_prefix(i);
    if (tag.empty()) break;

    i = 0;
    while (i < tag.size()) {
      unsigned char c = static_cast<unsigned char>(tag[i]);
      if (c <= ' ' || c == ':' || c == '"' || c == 0x7f) break;
      ++i;
    }
    if (i == 0 || i + 1 >= tag.size() || tag[i] != ':' || tag[i + 1] != '"') break;
    std::string_view name = tag.substr(0, i);
    tag.remove_prefix(i + 1);

    i = 1;
    while (i < tag.size() && tag[i] != '"') {
      if (tag[i] == '\\') ++i;
      ++i;
    }
    if (i >= tag.size()) break;
    std::string_view quoted = tag.substr(0, i + 1);
    tag.remove_prefix(i + 1);

    if (name == key) return text::Unquote(quoted);
  }
  return std::nullopt;
}

std::optional<std::string> badTagCasing(std::string_view tag, std::string_view key,
                                        std::initializer_list<std::string_view> allowed) {
  std::optional<std::string> value = LookupTag(tag, key);
  if (!value) return std::nullopt;
  std::string_view name = *value;
  name = name.substr(0, name.find(','));
  if (name.empty()) return std::nullopt;
  for (std::string_view ok : allowed) {
    if (name == ok) return std::nullopt;
  }
  if (RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), lowerCamelRe())) {
    return std::nullopt;
  }
  std::string k(key);
  return "`" + k + ":" + text::Quote(name) + "` is not camelCase — Orvane " + k + " field names are lowerCamelCase";
}

std::vector<Finding> checkBindingTag(const FileContext& ctx) {
  return walkStructTags(ctx, [](std::string_view tag) -> std::optional<std::string> {
    if (!LookupTag(tag, "binding")) return std::nullopt;
    return "struct tag uses `binding:` — use `validate:` (adaptor-layer validation)";
  });
}

std::vector<Finding> checkJSONTagCasing(const FileContext& ctx) {
  return walkStructTags(ctx, [](std::string_view tag) { return badTagCasing(tag, "json", {"-"}); });
}

std::vector<Finding> checkBSONTagCasing(const FileContext& ctx) {
  return walkStructTags(ctx, [](std::string_view tag) { return badTagCasing(tag, "bson", {"-", "_id"}); });
}

}  // namespace nuv::golint
