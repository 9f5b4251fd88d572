// R4: layering of imports.
#include "base/text.h"
#include "golint/rules.h"

namespace nuv::golint {

std::vector<Finding> checkLayerImports(const FileContext& ctx) {
  std::optional<std::string_view> rel = layerRoot(ctx.path);
  if (!rel) return {};
  const char* reason = nullptr;
  if (underAny(*rel, {"core/service/", "core/function/"})) {
    reason = "core must depend on port interfaces, not infra repository/client implementations";
  } else if (underAny(*rel, {"controller/"})) {
    reason = "controllers must go through function/service layers, not call infra directly";
  } else {
    return {};
  }
  std::vector<Finding> out;
  for (const goparse::ImportSpec* imp : ctx.ast().imports) {
    std::optional<std::string> path = text::Unquote(imp->path->value);
    if (!path) continue;
    if (path->find("/infra/repository") != std::string::npos || path->find("/infra/client") != std::string::npos) {
      out.push_back(ctx.At(imp->pos, "import " + text::Quote(*path) + " violates layering — " + reason));
    }
  }
  return out;
}

}  // namespace nuv::golint
