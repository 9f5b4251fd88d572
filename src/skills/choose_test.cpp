#include "skills/choose.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "skills/test_fixture.h"

namespace nuv::skills {
namespace {

using picker::Form;
using picker::Key;
using picker::KeyKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Sandbox;

// A repo with groups core (5 skills), empty (no skills on disk) and wf (2 workflows).
class ChooseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.Skill("s1", "---\ndescription: First skill. More text.\n---\n");
    for (const char* s : {"s2", "s3", "s4", "s5"}) sb_.Skill(s);
    sb_.Workflow("build", "export const meta = { description: 'Builds it.' };");
    sb_.Workflow("ship");
    sb_.Manifest(R"({"groups":[
      {"id":"core","name":"Core","description":"Core skills","default":true,"skills":["s1","s2","s3","s4","s5"]},
      {"id":"empty","name":"Empty","description":"Nothing here","skills":["gone"]},
      {"id":"wf","name":"Workflows","description":"All workflows","workflows":true}]})");
    auto loaded = LoadSkillGroups(sb_.repo);
    ASSERT_TRUE(loaded.Ok() && loaded->has_value());
    gs_ = **loaded;
  }

  // A runner that presses keys, then reports the form's final state.
  static FormRunner Press(std::vector<Key> keys, std::vector<picker::Page>* seen = nullptr) {
    return [keys, seen](Form& form) -> Result<Form::State> {
      if (seen != nullptr) *seen = form.Pages();
      for (const Key& k : keys) form.Handle(k);
      return form.CurrentState();
    };
  }
  static FormRunner MustNotRun() {
    return [](Form&) -> Result<Form::State> {
      ADD_FAILURE() << "the picker was shown";
      return Form::State::kAborted;
    };
  }

  Sandbox sb_;
  GroupedSkills gs_;
};

const Key kEnter{KeyKind::kEnter};
const Key kDown{KeyKind::kDown};
const Key kCtrlA{KeyKind::kCtrlA};

TEST_F(ChooseTest, PagesSkipEmptyGroups) {
  auto pages = BuildPages(sb_.repo, gs_, Selection{{"core"}, {}, {"ship"}});
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].title, "[1/2] Core (5)");
  EXPECT_EQ(pages[1].title, "[2/2] Workflows (2)");
  EXPECT_EQ(pages[0].description,
            "Core skills\nGroups: Core (5) · Workflows (2)\nspace toggle · ctrl+a all · ←/→ pages · enter confirm");
  EXPECT_EQ(pages[0].options[0].label, "s1 — First skill.");
  EXPECT_EQ(pages[0].options[1].label, "s2");
  EXPECT_EQ(pages[1].options[0].label, "build — Builds it.");
  for (const auto& o : pages[0].options) EXPECT_TRUE(o.ticked) << o.value;
  EXPECT_FALSE(pages[1].options[0].ticked);
  EXPECT_TRUE(pages[1].options[1].ticked);
  EXPECT_EQ(pages[1].options[1].value, "ship");

  pages = BuildPages(sb_.repo, gs_, Selection{{}, {"s2", "s4"}, {}});
  std::vector<bool> ticks;
  for (const auto& o : pages[0].options) ticks.push_back(o.ticked);
  EXPECT_THAT(ticks, ElementsAre(false, true, false, true, false));
}

TEST_F(ChooseTest, ConfirmingAtOnceReturnsTheNormalisedPrefill) {
  // The pre-fill names every core skill singly and the empty group.
  Selection prefill{{"empty"}, {"s1", "s2", "s3", "s4", "s5"}, {"build"}};
  auto sel = promptSkillSelection(sb_.repo, gs_, prefill, Press({kEnter, kEnter}));
  ASSERT_TRUE(sel.Ok()) << sel.error().Text();
  EXPECT_EQ(*sel, (Selection{{"core"}, {}, {"build"}}));

  sel = promptSkillSelection(sb_.repo, gs_, Selection{{"core", "wf", "empty"}, {}, {}}, Press({kEnter, kEnter}));
  EXPECT_EQ(*sel, (Selection{{"core", "wf"}, {}, {}}));
}

TEST_F(ChooseTest, KeysChangeTheResult) {
  Selection all{{"core", "wf"}, {}, {}};
  // Untick s2 on page 1; untick all on page 2.
  auto sel = promptSkillSelection(sb_.repo, gs_, all, Press({kDown, picker::CharKey(' '), kEnter, kCtrlA, kEnter}));
  EXPECT_EQ(*sel, (Selection{{}, {"s1", "s3", "s4", "s5"}, {}}));
  // Untick everything: empty selection, no error.
  sel = promptSkillSelection(sb_.repo, gs_, all, Press({kCtrlA, kEnter, kCtrlA, kEnter}));
  ASSERT_TRUE(sel.Ok());
  EXPECT_TRUE(sel->IsEmpty());
}

TEST_F(ChooseTest, AbortAndRunnerErrors) {
  auto sel = promptSkillSelection(sb_.repo, gs_, Selection{}, Press({Key{KeyKind::kCtrlC}}));
  ASSERT_FALSE(sel.Ok());
  EXPECT_TRUE(Is(sel.error(), ErrSelectionAborted));
  EXPECT_EQ(sel.error().Text(), "selection aborted");

  const Error broken = Error::New("no terminal");
  sel = promptSkillSelection(sb_.repo, gs_, Selection{}, [&](Form&) -> Result<Form::State> { return broken; });
  EXPECT_TRUE(Is(sel.error(), broken));
}

TEST_F(ChooseTest, NoPagesNoPicker) {
  GroupedSkills bare;
  bare.Groups = {SkillGroup{"x", "X", "", true, {"none"}, false}};
  auto sel = promptSkillSelection(sb_.repo, bare, Selection{{"x"}, {}, {}}, MustNotRun());
  ASSERT_TRUE(sel.Ok());
  EXPECT_TRUE(sel->IsEmpty());
}

TEST_F(ChooseTest, GroupsFlag) {
  const std::pair<std::string, Selection> ok[] = {
      {"  All ", Selection{{"core", "empty", "wf"}, {}, {}}},
      {" core , wf ", Selection{{"core", "wf"}, {}, {}}},
      {"core,core", Selection{{"core", "core"}, {}, {}}},
      {",", Selection{}},
  };
  config::Config saved;
  saved.LinkedGroups = {"wf"};
  for (const auto& [flag, want] : ok) {
    auto sel = resolveSelection(sb_.repo, gs_, flag, true, &saved, MustNotRun());
    ASSERT_TRUE(sel.Ok()) << flag << ": " << sel.error().Text();
    EXPECT_EQ(*sel, want) << flag;
  }
  auto sel = resolveSelection(sb_.repo, gs_, "all,core", true, nullptr, MustNotRun());
  EXPECT_EQ(sel.error().Text(), R"(unknown skill group "all" (available: core, empty, wf))");
}

TEST_F(ChooseTest, WithoutFlag) {
  config::Config saved;
  saved.LinkedGroups = {"wf"};
  // No prompting: the saved selection, else the defaults.
  EXPECT_EQ(*resolveSelection(sb_.repo, gs_, "", false, &saved, MustNotRun()), (Selection{{"wf"}, {}, {}}));
  EXPECT_EQ(*resolveSelection(sb_.repo, gs_, "", false, nullptr, MustNotRun()), (Selection{{"core"}, {}, {}}));
  // Prompting: the picker starts from the saved selection, else from every group.
  std::vector<picker::Page> seen;
  auto sel = resolveSelection(sb_.repo, gs_, "", true, &saved, Press({kEnter, kEnter}, &seen));
  EXPECT_EQ(*sel, (Selection{{"wf"}, {}, {}}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].options[0].ticked);
  sel = resolveSelection(sb_.repo, gs_, "", true, nullptr, Press({kEnter, kEnter}));
  EXPECT_EQ(*sel, (Selection{{"core", "wf"}, {}, {}}));
  sel = resolveSelection(sb_.repo, gs_, "", true, nullptr, Press({Key{KeyKind::kCtrlC}}));
  EXPECT_TRUE(Is(sel.error(), ErrSelectionAborted));
}

}  // namespace
}  // namespace nuv::skills
