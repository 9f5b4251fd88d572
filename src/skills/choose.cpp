#include "skills/choose.h"

#include <map>

#include "base/text.h"
#include "skills/summary.h"

namespace nuv::skills {

const Error ErrSelectionAborted = Error::Sentinel("selection aborted");

std::vector<picker::Page> BuildPages(const std::string& repo, const GroupedSkills& gs, const Selection& prefill) {
  const Selection::Sets tick = prefill.Filter(gs);
  std::vector<const SkillGroup*> groups;
  for (const auto& g : gs.Groups) {
    if (!gs.ItemsOf(g).empty()) groups.push_back(&g);
  }
  std::vector<std::string> parts;
  for (const SkillGroup* g : groups) {
    parts.push_back(g->Name + " (" + std::to_string(gs.ItemsOf(*g).size()) + ")");
  }
  const std::string groups_line = "Groups: " + text::JoinStrings(parts, " · ");

  std::vector<picker::Page> pages;
  const size_t n = groups.size();
  for (size_t p = 0; p < n; ++p) {
    const SkillGroup& g = *groups[p];
    const auto& items = gs.ItemsOf(g);
    const NameSet& ticked = g.Workflows ? tick.workflows : tick.skills;
    picker::Page page;
    page.title = "[" + std::to_string(p + 1) + "/" + std::to_string(n) + "] " + g.Name + " (" +
                 std::to_string(items.size()) + ")";
    page.description =
        g.Description + "\n" + groups_line + "\n" + "space toggle · ctrl+a all · ←/→ pages · enter confirm";
    for (const auto& item : items) {
      const std::string summary = g.Workflows ? workflowSummary(repo, item) : skillSummary(repo, item);
      page.options.push_back(
          picker::Option{summary.empty() ? item : item + " — " + summary, item, ticked.count(item) > 0});
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

Result<Selection> promptSkillSelection(const std::string& repo, const GroupedSkills& gs, const Selection& prefill,
                                       const FormRunner& run) {
  std::vector<const SkillGroup*> groups;
  for (const auto& g : gs.Groups) {
    if (!gs.ItemsOf(g).empty()) groups.push_back(&g);
  }
  if (groups.empty()) return Selection{};
  picker::Form form(BuildPages(repo, gs, prefill));
  auto state = run(form);
  if (!state) return state.error();
  if (*state != picker::Form::State::kConfirmed) return ErrSelectionAborted;
  std::map<std::string, std::vector<std::string>> picked;
  for (size_t p = 0; p < groups.size(); ++p) {
    auto ticked = form.Ticked(static_cast<int>(p));
    if (!ticked.empty()) picked[groups[p]->ID] = std::move(ticked);
  }
  return NormalizeSelection(gs, picked);
}

Result<Selection> resolveSelection(const std::string& repo, const GroupedSkills& gs, const std::string& groups_flag,
                                   bool prompt, const config::Config* cfg, const FormRunner& run) {
  if (!groups_flag.empty()) {
    Selection sel;
    if (text::ToLower(text::TrimSpace(groups_flag)) == "all") {
      sel.Groups = gs.AllGroupIDs();
      return sel;
    }
    for (const auto& piece : text::Split(groups_flag, ",")) {
      std::string id = text::TrimSpace(piece);
      if (!id.empty()) sel.Groups.push_back(std::move(id));
    }
    if (Error err = gs.ValidateGroupIDs(sel.Groups)) return err;
    return sel;
  }
  if (prompt) return promptSkillSelection(repo, gs, selectionPrefill(gs, cfg, true), run);
  return selectionPrefill(gs, cfg, false);
}

}  // namespace nuv::skills
