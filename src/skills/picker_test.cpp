#include "skills/picker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace nuv::skills::picker {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

Page MakePage(const std::string& title, int n, bool ticked = false) {
  Page p{title, "Description\nGroups: A (n) · B (n)\nspace toggle · ctrl+a all · ←/→ pages · enter confirm", {}};
  for (int i = 1; i <= n; ++i) {
    const std::string v = "item" + std::to_string(i);
    p.options.push_back(Option{v + " — summary of " + v, v, ticked});
  }
  return p;
}

std::string Plain(const Line& l) {
  std::string s;
  for (const auto& span : l) s += span.text;
  return s;
}

std::vector<std::string> Screen(const Form& f, int w = 80, int h = 24) {
  std::vector<std::string> out;
  for (const auto& l : f.Render(w, h)) out.push_back(Plain(l));
  return out;
}

std::string Joined(const Form& f, int w = 80, int h = 24) {
  std::string s;
  for (const auto& l : Screen(f, w, h)) s += l + "\n";
  return s;
}

Key K(KeyKind kind) { return Key{kind}; }

TEST(Form, PageMovementAndConfirmOnTheLastPage) {
  Form f({MakePage("[1/3] A", 2), MakePage("[2/3] B", 2), MakePage("[3/3] C", 2)});
  EXPECT_EQ(f.Handle(K(KeyKind::kLeft)), Form::State::kRunning);
  EXPECT_EQ(f.CurrentPage(), 0);
  f.Handle(K(KeyKind::kEnter));
  f.Handle(K(KeyKind::kTab));
  EXPECT_EQ(f.CurrentPage(), 2);
  f.Handle(K(KeyKind::kBackTab));
  EXPECT_EQ(f.CurrentPage(), 1);
  f.Handle(K(KeyKind::kLeft));
  EXPECT_EQ(f.CurrentPage(), 0);
  f.Handle(K(KeyKind::kRight));
  f.Handle(K(KeyKind::kRight));
  EXPECT_EQ(f.Handle(K(KeyKind::kRight)), Form::State::kConfirmed);
  EXPECT_EQ(f.Handle(K(KeyKind::kCtrlC)), Form::State::kConfirmed);  // over: keys are ignored
}

TEST(Form, WithoutPagesThereIsNothingToAsk) {
  Form f({});
  EXPECT_EQ(f.CurrentState(), Form::State::kConfirmed);
  EXPECT_THAT(f.Render(80, 24), IsEmpty());
}

TEST(Form, CtrlCAborts) {
  Form f({MakePage("A", 2)});
  EXPECT_EQ(f.Handle(K(KeyKind::kCtrlC)), Form::State::kAborted);
  Form editing({MakePage("A", 2)});
  editing.Handle(CharKey('/'));
  EXPECT_EQ(editing.Handle(K(KeyKind::kCtrlC)), Form::State::kAborted);
}

TEST(Form, ToggleAndSelectAll) {
  Form f({MakePage("A", 4)});
  f.Handle(CharKey(' '));
  f.Handle(CharKey('j'));
  f.Handle(K(KeyKind::kDown));
  f.Handle(CharKey('x'));
  f.Handle(CharKey('k'));
  f.Handle(K(KeyKind::kUp));
  f.Handle(K(KeyKind::kUp));  // stays on the first item
  EXPECT_THAT(f.Ticked(0), ElementsAre("item1", "item3"));
  f.Handle(K(KeyKind::kCtrlA));
  EXPECT_THAT(f.Ticked(0), ElementsAre("item1", "item2", "item3", "item4"));
  EXPECT_THAT(Joined(f), HasSubstr("ctrl+a select none"));
  f.Handle(K(KeyKind::kCtrlA));
  EXPECT_THAT(f.Ticked(0), IsEmpty());
  EXPECT_THAT(Joined(f), HasSubstr("ctrl+a select all"));
  f.Handle(CharKey(' '));
  EXPECT_THAT(f.Ticked(0), ElementsAre("item1"));
}

TEST(Form, FilterNarrowsThePageAndEscLeavesIt) {
  Page p{"A", "d", {}};
  for (const char* v : {"alpha", "beta", "gamma", "Alps"}) p.options.push_back(Option{v, v, false});
  Form f({p, MakePage("B", 1)});
  f.Handle(CharKey('/'));
  for (char c : std::string("al")) f.Handle(CharKey(c));
  auto s = Joined(f);
  EXPECT_THAT(s, HasSubstr("/ al"));
  EXPECT_THAT(s, HasSubstr("alpha"));
  EXPECT_THAT(s, HasSubstr("Alps"));  // case-insensitive
  EXPECT_THAT(s, ::testing::Not(HasSubstr("beta")));
  // While typing, space and j are text, and enter keeps the filter without leaving the page.
  f.Handle(CharKey('j'));
  EXPECT_THAT(Joined(f), HasSubstr("no matches"));
  f.Handle(K(KeyKind::kBackspace));
  f.Handle(K(KeyKind::kEnter));
  EXPECT_EQ(f.CurrentPage(), 0);
  f.Handle(K(KeyKind::kDown));
  f.Handle(CharKey(' '));        // ticks Alps, the second shown item
  f.Handle(K(KeyKind::kCtrlA));  // ticks the shown items only
  EXPECT_THAT(f.Ticked(0), ElementsAre("alpha", "Alps"));
  f.Handle(K(KeyKind::kEsc));  // clears the filter
  s = Joined(f);
  EXPECT_THAT(s, HasSubstr("beta"));
  EXPECT_THAT(s, ::testing::Not(HasSubstr("/ al")));
  // Esc while typing leaves the filter at once.
  f.Handle(CharKey('/'));
  f.Handle(CharKey('g'));
  f.Handle(K(KeyKind::kEsc));
  EXPECT_THAT(Joined(f), HasSubstr("beta"));
  EXPECT_THAT(f.Ticked(0), ElementsAre("alpha", "Alps"));
}

TEST(Form, TwelveVisibleRowsScrollWithTheCursor) {
  Form f({MakePage("A", 20, true)});
  auto s = Screen(f);
  auto count_items = [](const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("[x] item") != std::string::npos; });
  };
  EXPECT_EQ(count_items(s), 12);
  EXPECT_THAT(Joined(f), HasSubstr("1–12 of 20"));
  for (int i = 0; i < 15; ++i) f.Handle(K(KeyKind::kDown));
  s = Screen(f);
  EXPECT_EQ(count_items(s), 12);
  EXPECT_THAT(Joined(f), HasSubstr("> [x] item16"));
  EXPECT_THAT(Joined(f), HasSubstr("5–16 of 20"));
  EXPECT_THAT(Joined(f), ::testing::Not(HasSubstr("item4 ")));
  f.Handle(K(KeyKind::kEnd));
  EXPECT_THAT(Joined(f), HasSubstr("> [x] item20"));
  f.Handle(K(KeyKind::kHome));
  EXPECT_THAT(Joined(f), HasSubstr("> [x] item1 "));
}

TEST(Form, FitsAnEightyByTwentyFourTerminal) {
  Page p = MakePage("[1/2] A group with a rather long name (20)", 20);
  p.options[3].label = "item4 — " + std::string(200, 'w');
  p.description =
      "A long description line that goes on and on and on and on and on and on and on and on\n"
      "Groups: Alpha (20) · Beta (3) · Gamma (4) · Delta (5) · Epsilon (6) · Zeta (7) · Eta (8)\n"
      "space toggle · ctrl+a all · ←/→ pages · enter confirm";
  Form f({p, MakePage("[2/2] B", 2)});
  f.Handle(K(KeyKind::kTab));
  f.Handle(K(KeyKind::kLeft));  // page 1 again, with "prev page" not shown on it
  for (int w : {79, 40}) {
    const auto lines = f.Render(w, 24);
    EXPECT_LE(lines.size(), 24u);
    for (const auto& l : lines) EXPECT_LE(DisplayWidth(Plain(l)), w) << Plain(l);
  }
  const std::string s = Joined(f, 79, 24);
  EXPECT_THAT(s, HasSubstr("→/enter next page"));
  EXPECT_THAT(s, HasSubstr("ctrl+c quit"));
  EXPECT_THAT(s, ::testing::Not(HasSubstr("prev page")));
  EXPECT_THAT(s, HasSubstr("item4 — www"));
  EXPECT_THAT(s, HasSubstr("…"));
  // A short terminal shrinks the list, keeping the cursor in view.
  for (int i = 0; i < 10; ++i) f.Handle(K(KeyKind::kDown));
  const auto small = f.Render(79, 14);
  EXPECT_LE(small.size(), 14u);
  EXPECT_THAT(Joined(f, 79, 14), HasSubstr("> [ ] item11"));
  f.Handle(K(KeyKind::kTab));
  EXPECT_THAT(Joined(f), HasSubstr("← prev page"));
}

TEST(DisplayWidth, CountsColumns) {
  EXPECT_EQ(DisplayWidth("abc"), 3);
  EXPECT_EQ(DisplayWidth("a — b"), 5);
  EXPECT_EQ(DisplayWidth("日本"), 4);
  EXPECT_EQ(DisplayWidth("e\xCC\x81"), 1);  // e + combining acute
}

}  // namespace
}  // namespace nuv::skills::picker
