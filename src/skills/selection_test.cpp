#include "skills/selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "skills/test_fixture.h"

namespace nuv::skills {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Groups a (x, y, z), b (u), w (workflows: build, deploy), unlisted skill t in "task".
GroupedSkills Manifest() {
  GroupedSkills gs;
  gs.Groups = {
      SkillGroup{"a", "A", "", true, {"x", "y", "z"}, false},
      SkillGroup{"b", "B", "", false, {"u"}, false},
      SkillGroup{"w", "W", "", true, {}, true},
      SkillGroup{"empty", "E", "", false, {"gone"}, false},
  };
  gs.SkillsByGroup = {{"a", {"x", "y", "z"}}, {"b", {"u"}}, {"task", {"t"}}};
  gs.WorkflowNames = {"build", "deploy"};
  return gs;
}

TEST(SelectionFilter, ExpandsGroupsAndAddsSingles) {
  const GroupedSkills gs = Manifest();
  auto sets = Selection{{"w", "task", "nosuch"}, {}, {}}.Filter(gs);
  EXPECT_THAT(sets.workflows, ElementsAre("build", "deploy"));
  EXPECT_THAT(sets.skills, IsEmpty());  // "task" is no group of this manifest

  GroupedSkills with_task = gs;
  with_task.Groups.push_back(SkillGroup{"task", "T", "", false, {}, false});
  const Selection task{{"task"}, {}, {}};
  EXPECT_THAT(task.Filter(with_task).skills, ElementsAre("t"));

  const Selection mixed{{"b"}, {"x", "ghost"}, {"deploy", "ghostwf"}};
  sets = mixed.Filter(gs);
  EXPECT_THAT(sets.skills, ElementsAre("ghost", "u", "x"));
  EXPECT_THAT(sets.workflows, ElementsAre("deploy", "ghostwf"));

  sets = Selection{}.Filter(gs);
  EXPECT_THAT(sets.skills, IsEmpty());
  EXPECT_THAT(sets.workflows, IsEmpty());
}

TEST(NormalizeSelection, WholeGroupsBecomeIDsPartsStaySingle) {
  const GroupedSkills gs = Manifest();
  EXPECT_EQ(NormalizeSelection(gs, {{"a", {"z", "x", "y"}}}), (Selection{{"a"}, {}, {}}));
  EXPECT_EQ(NormalizeSelection(gs, {{"a", {"y", "x"}}}), (Selection{{}, {"y", "x"}, {}}));
  EXPECT_EQ(NormalizeSelection(gs, {{"w", {"deploy"}}, {"b", {"u"}}, {"nosuch", {"q"}}, {"a", {}}}),
            (Selection{{"b"}, {}, {"deploy"}}));
  // A group with no items on disk can never be whole.
  EXPECT_EQ(NormalizeSelection(gs, {{"empty", {"gone"}}}), (Selection{{}, {"gone"}, {}}));
  EXPECT_TRUE(NormalizeSelection(gs, {}).IsEmpty());
}

TEST(SelectionPrefill, SavedSelectionOrFallback) {
  const GroupedSkills gs = Manifest();
  config::Config cfg;
  const Selection defaults{{"a", "w"}, {}, {}};
  const Selection all{{"a", "b", "w", "empty"}, {}, {}};

  EXPECT_EQ(selectionPrefill(gs, nullptr, false), defaults);
  EXPECT_EQ(selectionPrefill(gs, nullptr, true), all);
  EXPECT_EQ(selectionPrefill(gs, &cfg, false), defaults);  // nothing saved

  cfg.LinkedSkills = {"x"};  // single skills only: used as saved
  EXPECT_EQ(selectionPrefill(gs, &cfg, true), (Selection{{}, {"x"}, {}}));

  cfg.LinkedGroups = {"b", "deleted"};  // one unknown group discards the whole record
  cfg.LinkedWorkflows = {"build"};
  EXPECT_EQ(selectionPrefill(gs, &cfg, false), defaults);
  EXPECT_EQ(selectionPrefill(gs, &cfg, true), all);

  cfg.LinkedGroups = {"b"};
  EXPECT_EQ(selectionPrefill(gs, &cfg, false), (Selection{{"b"}, {"x"}, {"build"}}));

  GroupedSkills no_defaults = gs;
  for (auto& g : no_defaults.Groups) g.Default = false;
  EXPECT_TRUE(selectionPrefill(no_defaults, nullptr, false).IsEmpty());
}

}  // namespace
}  // namespace nuv::skills
