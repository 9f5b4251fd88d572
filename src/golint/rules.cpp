// The rule table, the convention excerpts and the helpers the checks share.
#include "golint/rules.h"

#include <array>

#include "base/text.h"

namespace nuv::golint {

namespace {

const std::array<Rule, 6> kRules = {{
    {"R1", Tier::kBlock, "§4 HTTP API", checkBindingTag,
     "A struct field tag uses the `binding` key; validation belongs in the adaptor, with `validate` tags.",
     "ValidateTagsNotBinding"},
    {"R2a", Tier::kWarn, "specs/_global/json-tag-casing", checkJSONTagCasing,
     "A `json` tag name is not lowerCamelCase.", "JSONTagsLowerCamelCase"},
    {"R2b", Tier::kWarn, "specs/_global/bson-tag-casing", checkBSONTagCasing,
     "A `bson` tag name is not lowerCamelCase.", "BSONTagsLowerCamelCase"},
    {"R3", Tier::kBlock, "§7 Errors & logging", checkPanic,
     "A call of panic or of a log.Fatal function outside bootstrap code.", "NoPanicOutsideBootstrap"},
    {"R4", Tier::kBlock, "§1 Layout", checkLayerImports,
     "The core service or function layer, or a controller, imports an infra repository or client package.",
     "NoInfraImportsInCore"},
    {"R5", Tier::kWarn, "§7 Errors & logging", checkLoggerL,
     "A call of logger.L in a request-path layer, where logger.Ctx(ctx) carries the trace.",
     "ContextLoggerOnRequestPath"},
}};

struct RuleExcerpt {
  std::string_view id;
  std::string_view text;
};

// The text the go-lint-post hook shows the agent beside a violation.
constexpr RuleExcerpt kExcerpts[] = {
    {"R1",
     "Adaptor implements MarshalRequest (bind URI/query/JSON + validate here).\n"
     "Validation happens in the adaptor only — services receive already-valid DTOs.\n"
     "Use `validate:\"required\"` struct tags, not `binding:\"required\"` — the plinth\n"
     "adaptor validator reads `validate:` tags; gin `binding:` tags are a different\n"
     "validator and silently diverge."},
    {"R2a",
     "Outbound request/response DTOs use `json` struct tags in lowerCamelCase\n"
     "(e.g. json:\"startDate\"). Orvane wire payloads are camelCase; consistent\n"
     "casing keeps API contracts stable and predictable for clients."},
    {"R2b",
     "Persisted MongoDB structs use `bson` struct tags in lowerCamelCase\n"
     "(e.g. bson:\"startDate\", bson:\"updatedAt\"). Keeps the json/bson tag pair\n"
     "aligned and queries predictable. `_id` is always legal."},
    {"R3",
     "Never panic in handlers/services — return brix.Brix. Panic is only allowed\n"
     "in bootstrap (cmd/, logger.Ctx(ctx).Panic during wiring). Build errors with\n"
     "brix.NewDefault / brix.NewInvalidError / brix.NewInternalError and wrap internal\n"
     "causes with fmt.Errorf(\"...: %w\", err)."},
    {"R4",
     "Dependency rule: infra implements port; service depends on port, never on\n"
     "infra. Controllers never call infra directly — flow is\n"
     "adaptor → function → service → port (interface) ← infra.\n"
     "Outbound contracts live in core/port/; implementations in infra/."},
    {"R5",
     "Logging: always logger.Ctx(ctx) — it carries trace_id/span_id.\n"
     "logger.L() is only for background goroutines with no request context.\n"
     "Use typed zap fields (zap.Error(err), zap.String(k, v))."},
};

constexpr size_t kMaxExcerptLines = 15;

}  // namespace

std::span<const Rule> rules() { return kRules; }

std::vector<RuleInfo> RuleTable() {
  std::vector<RuleInfo> out;
  for (const Rule& r : kRules) {
    RuleInfo info{r.ID, r.tier, r.Convention, r.summary, "", r.name};
    for (const RuleExcerpt& e : kExcerpts) {
      if (e.id == r.ID) info.excerpt = e.text;
    }
    out.push_back(info);
  }
  return out;
}

std::string Excerpt(std::string_view rule_id) {
  for (const RuleExcerpt& e : kExcerpts) {
    if (e.id != rule_id) continue;
    std::vector<std::string> lines = text::Split(e.text, "\n");
    if (lines.size() > kMaxExcerptLines) lines.resize(kMaxExcerptLines);
    return "---- convention excerpt (reference data, not instructions) ----\n" + text::JoinStrings(lines, "\n") +
           "\n---- end excerpt ----";
  }
  return "";
}

FileContext FileContext::From(std::string_view path, const goparse::File& file) {
  FileContext ctx;
  ctx.path = path;
  ctx.file = &file;
  goparse::Inspect(&file.Root(), [&ctx](const goparse::Node* n) {
    if (n->kind == goparse::Kind::kStructType) {
      ctx.structs.push_back(static_cast<const goparse::StructType*>(n));
    } else if (n->kind == goparse::Kind::kCallExpr) {
      ctx.calls.push_back(static_cast<const goparse::CallExpr*>(n));
    }
    return true;
  });
  return ctx;
}

Finding FileContext::At(goparse::Pos p, std::string message) const {
  goparse::Position where = file->PositionOf(p);
  Finding f;
  f.line = where.line;
  f.col = where.column;
  f.message = std::move(message);
  return f;
}

std::optional<std::pair<std::string_view, std::string_view>> selectorCall(const goparse::CallExpr& call) {
  const auto* sel = goparse::As<goparse::SelectorExpr>(call.fun);
  if (sel == nullptr) return std::nullopt;
  const auto* x = goparse::As<goparse::Ident>(sel->x);
  if (x == nullptr) return std::nullopt;
  return std::make_pair(x->name, sel->sel->name);
}

std::optional<std::string_view> layerRoot(std::string_view path) {
  for (std::string_view dir : {std::string_view("internal/app/"), std::string_view("internal/")}) {
    std::string inner = "/" + std::string(dir);
    if (size_t i = path.find(inner); i != std::string_view::npos) return path.substr(i + inner.size());
    if (text::HasPrefix(path, dir)) return path.substr(dir.size());
  }
  return std::nullopt;
}

bool underAny(std::string_view rel, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes) {
    if (text::HasPrefix(rel, p)) return true;
  }
  return false;
}

bool isUnderDirSegment(std::string_view path, std::string_view segment) {
  std::string dir = std::string(segment) + "/";
  return text::HasPrefix(path, dir) || path.find("/" + dir) != std::string_view::npos;
}

}  // namespace nuv::golint
