// A full-screen paged multi-select form: one page per group, each a list of
// options with tick boxes, a visible window of at most 12 rows that scrolls,
// a per-page filter and a help line of the active key bindings.
//
// Form holds the state and the key handling and lays the screen out as
// styled lines; it knows nothing of the terminal, so tests drive it directly.
// RunForm shows it on the controlling terminal (ncurses) until the person
// confirms or aborts, and restores the terminal on every way out.
//
// Keys: enter, tab and → go to the next page (on the last page they confirm
// the form); shift+tab and ← go back; space or x ticks the item under the
// cursor; ctrl+a ticks every shown item, or unticks them when all are
// ticked; ↑/↓ (k/j), home/end (g/G) and page up/down move the cursor; / edits
// the page's filter (enter keeps it, esc leaves it); ctrl+c aborts.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace nuv::skills::picker {

struct Option {
  std::string label;  // shown
  std::string value;  // returned
  bool ticked = false;
};

struct Page {
  std::string title;
  std::string description;  // may hold line breaks
  std::vector<Option> options;
};

enum class KeyKind {
  kChar,
  kEnter,
  kTab,
  kBackTab,
  kLeft,
  kRight,
  kUp,
  kDown,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kEsc,
  kBackspace,
  kCtrlA,
  kCtrlC,
  kResize,
  kOther,
};

struct Key {
  KeyKind kind = KeyKind::kOther;
  char32_t ch = 0;  // for kChar
};
inline Key CharKey(char32_t c) { return Key{KeyKind::kChar, c}; }

enum class Style { kPlain, kTitle, kDescription, kCursor, kTicked, kFilter, kDim, kHelpKey, kHelpText };

struct Span {
  std::string text;
  Style style = Style::kPlain;
};
using Line = std::vector<Span>;

// Display columns of a UTF-8 text (wide characters count 2, combining marks 0).
int DisplayWidth(std::string_view s);

class Form {
 public:
  enum class State { kRunning, kConfirmed, kAborted };
  static constexpr int kVisibleRows = 12;

  explicit Form(std::vector<Page> pages);

  State Handle(Key key);
  State CurrentState() const { return state_; }
  const std::vector<Page>& Pages() const { return pages_; }
  int CurrentPage() const { return page_; }
  // The ticked values of a page, in option order.
  std::vector<std::string> Ticked(int page) const;

  // The screen as styled lines, each at most width columns, at most height lines.
  std::vector<Line> Render(int width, int height) const;

 private:
  struct PageState {
    int cursor = 0;  // index into the shown options
    int offset = 0;  // first shown option in the window
    std::string filter;
    bool editing = false;
  };

  std::vector<int> Shown(int page) const;  // option indices passing the filter
  void Move(int delta);
  void MoveTo(int index);
  void ToggleAll();
  void SetFilter(std::string filter);
  std::vector<std::pair<std::string, std::string>> HelpBindings() const;

  std::vector<Page> pages_;
  std::vector<PageState> states_;
  int page_ = 0;
  State state_ = State::kRunning;
};

// Shows the form on the terminal until it is confirmed or aborted. Fails when
// no terminal can be opened.
Result<Form::State> RunForm(Form& form);

}  // namespace nuv::skills::picker
