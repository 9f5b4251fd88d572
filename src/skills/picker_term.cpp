// The form on the terminal. ncurses is linked statically and has no start-up
// work of its own, so commands that never show the picker do not pay for it.
#include <fcntl.h>
#include <langinfo.h>
// The wide-character API (get_wch, ...): the header offers it on its own only
// where the C library's feature macros ask for X/Open (glibc, not macOS).
#define NCURSES_WIDECHAR 1  // NOLINT: ncurses's own switch
#include <ncursesw/curses.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "base/env.h"
#include "skills/picker.h"

namespace nuv::skills::picker {

namespace {

// What a signal handler needs to put the terminal back: the saved modes and
// the escape sequences that leave the full-screen mode. Written once before
// the handlers are installed, read only by them.
struct Restore {
  int fd = -1;
  struct termios modes {};
  char seq[256] = {};
  size_t len = 0;
};
Restore g_restore;

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void OnFatalSignal(int sig) {
  if (g_restore.len > 0) (void)!write(g_restore.fd, g_restore.seq, g_restore.len);
  tcsetattr(g_restore.fd, TCSAFLUSH, &g_restore.modes);
  std::signal(sig, SIG_DFL);
  raise(sig);  // delivered with the default action once the handler returns
}

void AppendCap(const char* name) {
  char* cap = tigetstr(name);
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  const size_t n = std::strlen(cap);
  if (g_restore.len + n >= sizeof g_restore.seq) return;
  std::memcpy(g_restore.seq + g_restore.len, cap, n);
  g_restore.len += n;
}

// Switches LC_CTYPE to a UTF-8 locale for the screen's lifetime (the labels
// are UTF-8 whatever the user's locale), and back afterwards. The user's own
// when it is UTF-8, else the first that exists: C.UTF-8 (glibc), then the
// names macOS has (which lacks C.UTF-8).
class Utf8Locale {
 public:
  Utf8Locale() {
    const char* cur = std::setlocale(LC_CTYPE, nullptr);
    saved_ = cur != nullptr ? cur : "C";
    if (std::setlocale(LC_CTYPE, "") == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
      for (const char* name : {"C.UTF-8", "en_US.UTF-8", "UTF-8"}) {
        if (std::setlocale(LC_CTYPE, name) != nullptr) break;
      }
    }
  }
  ~Utf8Locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }

 private:
  std::string saved_;
};

// newterm for the terminal of $TERM. On macOS its description is searched for
// in the system's own database, /usr/share/terminfo, before the places the
// ncurses build names, unless the user chose with TERMINFO or TERMINFO_DIRS
// (an empty entry of TERMINFO_DIRS stands for the built-in places).
SCREEN* NewTerm(FILE* out, FILE* in) {
  const bool system_db = env::GOOS() == "darwin" && !env::Get("TERMINFO") && !env::Get("TERMINFO_DIRS");
  if (system_db) ::setenv("TERMINFO_DIRS", "/usr/share/terminfo:", 1);
  SCREEN* s = newterm(nullptr, out, in);
  if (system_db) ::unsetenv("TERMINFO_DIRS");
  return s;
}

// The ncurses screen on the controlling terminal. Everything it changes (the
// terminal modes, the signal handlers, the locale) is put back by the
// destructor, or by the handler when a signal ends the process.
class Screen {
 public:
  Error Open() {
    tty_ = std::fopen("/dev/tty", "r+e");
    FILE* out = tty_ != nullptr ? tty_ : stdout;
    FILE* in = tty_ != nullptr ? tty_ : stdin;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
      return Error::New("picker: terminal type unknown (TERM not set)");
    }
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
    sigaction(SIGWINCH, nullptr, &savedWinch_);
    sigaction(SIGTSTP, nullptr, &savedTstp_);
    g_restore.fd = fileno(out);
    if (tcgetattr(g_restore.fd, &g_restore.modes) != 0) {
      return Error::FromErrno("picker: tcgetattr", "", errno);
    }
    screen_ = NewTerm(out, in);
    if (screen_ == nullptr) return Error::New(std::string("picker: cannot use terminal type ") + term);
    set_term(screen_);
    g_restore.len = 0;
    AppendCap("sgr0");
    AppendCap("cnorm");
    AppendCap("rmkx");
    AppendCap("rmcup");
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) sigaction(sig, &sa, nullptr);

    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    if (has_colors()) {
      start_color();
      use_default_colors();
      init_pair(1, COLOR_MAGENTA, -1);  // title, cursor
      init_pair(2, COLOR_GREEN, -1);    // ticked
      init_pair(3, COLOR_CYAN, -1);     // filter
    }
    return Error();
  }

  ~Screen() {
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
      tcsetattr(g_restore.fd, TCSAFLUSH, &g_restore.modes);
    }
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
    sigaction(SIGWINCH, &savedWinch_, nullptr);
    sigaction(SIGTSTP, &savedTstp_, nullptr);
    if (tty_ != nullptr) std::fclose(tty_);
  }

  void Draw(const std::vector<Line>& lines) {
    int h = 0, w = 0;
    getmaxyx(stdscr, h, w);
    (void)w;
    erase();
    for (int y = 0; y < static_cast<int>(lines.size()) && y < h; ++y) {
      move(y, 0);
      for (const auto& span : lines[y]) {
        const attr_t a = AttrOf(span.style);
        attron(a);
        addstr(span.text.c_str());
        attroff(a);
      }
    }
    refresh();
  }

  Key Read() {
    for (;;) {
      wint_t ch = 0;
      errno = 0;
      const int rc = get_wch(&ch);
      if (rc == KEY_CODE_YES) {
        switch (ch) {
          case KEY_UP: return Key{KeyKind::kUp};
          case KEY_DOWN: return Key{KeyKind::kDown};
          case KEY_LEFT: return Key{KeyKind::kLeft};
          case KEY_RIGHT: return Key{KeyKind::kRight};
          case KEY_BTAB: return Key{KeyKind::kBackTab};
          case KEY_ENTER: return Key{KeyKind::kEnter};
          case KEY_BACKSPACE: return Key{KeyKind::kBackspace};
          case KEY_HOME: return Key{KeyKind::kHome};
          case KEY_END: return Key{KeyKind::kEnd};
          case KEY_PPAGE: return Key{KeyKind::kPageUp};
          case KEY_NPAGE: return Key{KeyKind::kPageDown};
          case KEY_RESIZE: return Key{KeyKind::kResize};
          default: return Key{KeyKind::kOther};
        }
      }
      if (rc == OK) {
        switch (ch) {
          case 1: return Key{KeyKind::kCtrlA};
          case 3: return Key{KeyKind::kCtrlC};
          case '\t': return Key{KeyKind::kTab};
          case '\r':
          case '\n': return Key{KeyKind::kEnter};
          case 27: return Key{KeyKind::kEsc};
          case 8:
          case 127: return Key{KeyKind::kBackspace};
          default: return ch >= 32 ? CharKey(static_cast<char32_t>(ch)) : Key{KeyKind::kOther};
        }
      }
      // ERR: interrupted by a signal, or the terminal is gone.
      if (errno == EINTR) continue;
      return Key{KeyKind::kCtrlC};
    }
  }

  void Size(int* h, int* w) const { getmaxyx(stdscr, *h, *w); }

 private:
  static attr_t AttrOf(Style s) {
    const bool color = has_colors();
    switch (s) {
      case Style::kTitle: return A_BOLD | (color ? COLOR_PAIR(1) : 0);
      case Style::kCursor: return color ? COLOR_PAIR(1) : A_BOLD;
      case Style::kTicked: return color ? COLOR_PAIR(2) : A_BOLD;
      case Style::kFilter: return color ? COLOR_PAIR(3) : A_BOLD;
      case Style::kDescription:
      case Style::kDim:
      case Style::kHelpText: return A_DIM;
      case Style::kHelpKey: return A_BOLD | A_DIM;
      case Style::kPlain: return A_NORMAL;
    }
    return A_NORMAL;
  }

  FILE* tty_ = nullptr;
  SCREEN* screen_ = nullptr;
  struct sigaction saved_[std::size(kSignals)]{};
  struct sigaction savedWinch_ {};
  struct sigaction savedTstp_ {};
  Utf8Locale locale_;
};

}  // namespace

Result<Form::State> RunForm(Form& form) {
  Screen screen;
  if (Error err = screen.Open()) return err;
  while (form.CurrentState() == Form::State::kRunning) {
    int h = 0, w = 0;
    screen.Size(&h, &w);
    // One column is kept free so no line ever touches the right margin.
    screen.Draw(form.Render(w - 1, h));
    form.Handle(screen.Read());
  }
  return form.CurrentState();
}

}  // namespace nuv::skills::picker
