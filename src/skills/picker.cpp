#include "skills/picker.h"

#include <algorithm>

#include "base/text.h"

namespace nuv::skills::picker {

namespace {

int RuneWidth(char32_t r) {
  if (r == 0) return 0;
  if ((r >= 0x0300 && r <= 0x036F) || (r >= 0x200B && r <= 0x200F) || (r >= 0xFE00 && r <= 0xFE0F) ||
      (r >= 0x20D0 && r <= 0x20FF)) {
    return 0;
  }
  if ((r >= 0x1100 && r <= 0x115F) || (r >= 0x2E80 && r <= 0xA4CF && r != 0x303F) || (r >= 0xAC00 && r <= 0xD7A3) ||
      (r >= 0xF900 && r <= 0xFAFF) || (r >= 0xFE30 && r <= 0xFE4F) || (r >= 0xFF00 && r <= 0xFF60) ||
      (r >= 0xFFE0 && r <= 0xFFE6) || (r >= 0x1F300 && r <= 0x1F64F) || (r >= 0x1F900 && r <= 0x1F9FF) ||
      (r >= 0x20000 && r <= 0x3FFFD)) {
    return 2;
  }
  return 1;
}

// The longest prefix of s that fits in width columns; a cut text ends in "…".
std::string Fit(std::string_view s, int width) {
  if (width <= 0) return "";
  if (DisplayWidth(s) <= width) return std::string(s);
  std::string out;
  int used = 0;
  for (size_t i = 0; i < s.size();) {
    size_t size = 0;
    const char32_t r = text::DecodeRune(s, i, &size);
    const int w = RuneWidth(r);
    if (used + w > width - 1) break;
    out.append(s.substr(i, size));
    used += w;
    i += size;
  }
  return out + "…";
}

// Breaks a line of text into lines of at most width columns at spaces.
std::vector<std::string> Wrap(std::string_view s, int width) {
  std::vector<std::string> out;
  std::string line;
  for (const auto& word : text::Split(s, " ")) {
    if (!line.empty() && DisplayWidth(line) + 1 + DisplayWidth(word) > width) {
      out.push_back(line);
      line.clear();
    }
    line += line.empty() ? word : " " + word;
  }
  out.push_back(line);
  for (auto& l : out) l = Fit(l, width);
  return out;
}

// Fits a styled line into width columns, cutting the span that overflows.
Line FitLine(Line line, int width) {
  Line out;
  int used = 0;
  for (auto& span : line) {
    const int w = DisplayWidth(span.text);
    if (used + w <= width) {
      used += w;
      out.push_back(std::move(span));
      continue;
    }
    out.push_back(Span{Fit(span.text, width - used), span.style});
    break;
  }
  return out;
}

bool ContainsFold(const std::string& haystack, const std::string& needle) {
  return text::ToLower(haystack).find(text::ToLower(needle)) != std::string::npos;
}

}  // namespace

int DisplayWidth(std::string_view s) {
  int w = 0;
  for (size_t i = 0; i < s.size();) {
    size_t size = 0;
    w += RuneWidth(text::DecodeRune(s, i, &size));
    i += size;
  }
  return w;
}

Form::Form(std::vector<Page> pages) : pages_(std::move(pages)), states_(pages_.size()) {
  if (pages_.empty()) state_ = State::kConfirmed;  // nothing to ask
}

std::vector<int> Form::Shown(int page) const {
  std::vector<int> idx;
  const auto& opts = pages_[page].options;
  const std::string& filter = states_[page].filter;
  for (int i = 0; i < static_cast<int>(opts.size()); ++i) {
    if (filter.empty() || ContainsFold(opts[i].label, filter)) idx.push_back(i);
  }
  return idx;
}

std::vector<std::string> Form::Ticked(int page) const {
  std::vector<std::string> out;
  for (const auto& o : pages_[page].options) {
    if (o.ticked) out.push_back(o.value);
  }
  return out;
}

void Form::MoveTo(int index) {
  PageState& st = states_[page_];
  const int n = static_cast<int>(Shown(page_).size());
  st.cursor = std::clamp(index, 0, std::max(0, n - 1));
  if (st.cursor < st.offset) st.offset = st.cursor;
  if (st.cursor >= st.offset + kVisibleRows) st.offset = st.cursor - kVisibleRows + 1;
}

void Form::Move(int delta) { MoveTo(states_[page_].cursor + delta); }

void Form::ToggleAll() {
  auto& opts = pages_[page_].options;
  const auto idx = Shown(page_);
  const bool all = std::all_of(idx.begin(), idx.end(), [&](int i) { return opts[i].ticked; });
  for (int i : idx) opts[i].ticked = !all;
}

void Form::SetFilter(std::string filter) {
  PageState& st = states_[page_];
  st.filter = std::move(filter);
  st.cursor = 0;
  st.offset = 0;
}

Form::State Form::Handle(Key key) {
  if (state_ != State::kRunning) return state_;
  PageState& st = states_[page_];
  if (key.kind == KeyKind::kCtrlC) return state_ = State::kAborted;

  if (st.editing) {
    switch (key.kind) {
      case KeyKind::kEnter: st.editing = false; break;
      case KeyKind::kEsc:
        st.editing = false;
        SetFilter("");
        break;
      case KeyKind::kBackspace:
        if (!st.filter.empty()) {
          std::string f = st.filter;
          size_t cut = f.size() - 1;
          while (cut > 0 && (static_cast<unsigned char>(f[cut]) & 0xC0) == 0x80) --cut;
          SetFilter(f.substr(0, cut));
        }
        break;
      case KeyKind::kUp: Move(-1); break;
      case KeyKind::kDown: Move(1); break;
      case KeyKind::kCtrlA: ToggleAll(); break;
      case KeyKind::kChar: {
        std::string f = st.filter;
        text::AppendRune(&f, key.ch);
        SetFilter(std::move(f));
        break;
      }
      default: break;
    }
    return state_;
  }

  const auto idx = Shown(page_);
  switch (key.kind) {
    case KeyKind::kEnter:
    case KeyKind::kTab:
    case KeyKind::kRight:
      if (page_ + 1 == static_cast<int>(pages_.size())) return state_ = State::kConfirmed;
      ++page_;
      break;
    case KeyKind::kBackTab:
    case KeyKind::kLeft:
      if (page_ > 0) --page_;
      break;
    case KeyKind::kUp: Move(-1); break;
    case KeyKind::kDown: Move(1); break;
    case KeyKind::kHome: MoveTo(0); break;
    case KeyKind::kEnd: MoveTo(static_cast<int>(idx.size()) - 1); break;
    case KeyKind::kPageUp: Move(-kVisibleRows); break;
    case KeyKind::kPageDown: Move(kVisibleRows); break;
    case KeyKind::kCtrlA: ToggleAll(); break;
    case KeyKind::kEsc:
      if (!st.filter.empty()) SetFilter("");
      break;
    case KeyKind::kChar:
      switch (key.ch) {
        case 'k': Move(-1); break;
        case 'j': Move(1); break;
        case 'g': MoveTo(0); break;
        case 'G': MoveTo(static_cast<int>(idx.size()) - 1); break;
        case '/': st.editing = true; break;
        case ' ':
        case 'x':
          if (!idx.empty()) {
            Option& o = pages_[page_].options[idx[st.cursor]];
            o.ticked = !o.ticked;
          }
          break;
        default: break;
      }
      break;
    default: break;
  }
  return state_;
}

std::vector<std::pair<std::string, std::string>> Form::HelpBindings() const {
  const PageState& st = states_[page_];
  if (st.editing) {
    return {{"enter", "set filter"}, {"esc", "clear filter"}, {"↑/↓", "move"}, {"ctrl+c", "quit"}};
  }
  const auto& opts = pages_[page_].options;
  const auto idx = Shown(page_);
  const bool all = !idx.empty() && std::all_of(idx.begin(), idx.end(), [&](int i) { return opts[i].ticked; });
  std::vector<std::pair<std::string, std::string>> b = {
      {"↑/↓", "move"}, {"space/x", "toggle"}, {"ctrl+a", all ? "select none" : "select all"}, {"/", "filter"}};
  if (!st.filter.empty()) b.push_back({"esc", "clear filter"});
  if (page_ > 0) b.push_back({"←", "prev page"});
  b.push_back({"→/enter", "next page"});
  b.push_back({"ctrl+c", "quit"});
  return b;
}

std::vector<Line> Form::Render(int width, int height) const {
  std::vector<Line> lines;
  if (pages_.empty() || width <= 0 || height <= 0) return lines;
  const Page& pg = pages_[page_];
  const PageState& st = states_[page_];
  const auto idx = Shown(page_);

  std::vector<Line> head;
  head.push_back({Span{Fit(pg.title, width), Style::kTitle}});
  for (const auto& d : text::Split(pg.description, "\n")) {
    for (auto& l : Wrap(d, width)) head.push_back({Span{l, Style::kDescription}});
  }
  head.push_back({});
  if (st.editing || !st.filter.empty()) {
    Line f = {Span{"/ ", Style::kFilter}, Span{st.filter, Style::kPlain}};
    if (st.editing) f.push_back(Span{"▏", Style::kFilter});
    head.push_back(FitLine(std::move(f), width));
  }

  // Help: bindings joined with " • ", broken into lines that fit.
  std::vector<Line> help(1);
  int used = 0;
  for (const auto& [keys, what] : HelpBindings()) {
    const int w = DisplayWidth(keys) + 1 + DisplayWidth(what);
    if (used > 0 && used + 3 + w > width) {
      help.emplace_back();
      used = 0;
    }
    if (used > 0) {
      help.back().push_back(Span{" • ", Style::kDim});
      used += 3;
    }
    help.back().push_back(Span{keys, Style::kHelpKey});
    help.back().push_back(Span{" " + what, Style::kHelpText});
    used += w;
  }
  for (auto& l : help) l = FitLine(std::move(l), width);

  const int n = static_cast<int>(idx.size());
  const bool scrolls = n > kVisibleRows;
  const int fixed = static_cast<int>(head.size() + 1 + help.size()) + (scrolls ? 1 : 0);
  const int rows = std::max(1, std::min({kVisibleRows, std::max(n, 1), height - fixed}));

  lines = std::move(head);
  if (n == 0) {
    lines.push_back({Span{Fit("  no matches", width), Style::kDim}});
  } else {
    int offset = std::clamp(st.offset, 0, std::max(0, n - rows));
    if (st.cursor < offset) offset = st.cursor;
    if (st.cursor >= offset + rows) offset = st.cursor - rows + 1;
    for (int r = offset; r < std::min(n, offset + rows); ++r) {
      const Option& o = pg.options[idx[r]];
      const bool here = r == st.cursor;
      Line l = {Span{here ? "> " : "  ", Style::kCursor},
                Span{o.ticked ? "[x] " : "[ ] ", o.ticked ? Style::kTicked : Style::kPlain},
                Span{o.label, here ? Style::kCursor : Style::kPlain}};
      lines.push_back(FitLine(std::move(l), width));
    }
    if (scrolls) {
      const std::string where = "  ↑↓ " + std::to_string(offset + 1) + "–" +
                                std::to_string(std::min(n, offset + rows)) + " of " + std::to_string(n);
      lines.push_back({Span{Fit(where, width), Style::kDim}});
    }
  }
  lines.push_back({});
  for (auto& l : help) lines.push_back(std::move(l));
  if (static_cast<int>(lines.size()) > height) lines.resize(height);
  return lines;
}

}  // namespace nuv::skills::picker
