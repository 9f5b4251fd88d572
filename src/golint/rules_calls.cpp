// R3 and R5: calls.
#include "base/text.h"
#include "golint/rules.h"

namespace nuv::golint {

std::vector<Finding> checkPanic(const FileContext& ctx) {
  if (text::HasSuffix(ctx.path, "_test.go") || isUnderDirSegment(ctx.path, "cmd")) return {};
  const goparse::Ident* pkg = ctx.ast().name;
  if (pkg != nullptr && pkg->name == "main") return {};
  std::vector<Finding> out;
  for (const goparse::CallExpr* call : ctx.calls) {
    if (const auto* id = goparse::As<goparse::Ident>(call->fun); id != nullptr && id->name == "panic") {
      out.push_back(ctx.At(call->pos, "panic outside bootstrap — return brix.Brix from services/handlers instead"));
      continue;
    }
    auto sel = selectorCall(*call);
    if (sel && sel->first == "log" && text::HasPrefix(sel->second, "Fatal")) {
      out.push_back(ctx.At(call->pos, "log." + std::string(sel->second) +
                                          " outside bootstrap — return brix.Brix instead of exiting the process"));
    }
  }
  return out;
}

std::vector<Finding> checkLoggerL(const FileContext& ctx) {
  std::optional<std::string_view> rel = layerRoot(ctx.path);
  if (!rel || !underAny(*rel, {"controller/", "core/service/", "core/function/"})) return {};
  std::vector<Finding> out;
  for (const goparse::CallExpr* call : ctx.calls) {
    auto sel = selectorCall(*call);
    if (sel && sel->first == "logger" && sel->second == "L") {
      out.push_back(ctx.At(call->pos,
                           "logger.L() in a request-path layer — use logger.Ctx(ctx) to carry "
                           "trace_id/span_id (logger.L() is for background goroutines only)"));
    }
  }
  return out;
}

}  // namespace nuv::golint
