#include "cli/rules_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/text.h"
#include "cli/handlers.h"
#include "cli/prompt.h"
#include "config/config.h"

namespace nuv::cli {

namespace {

constexpr const char* kRulesDoc = "docs/orvane-go-judgment-rules.md";
constexpr const char* kLinkName = "orvane-go.md";
constexpr const char* kExcludeEntry = ".claude/rules/orvane-go.md";

std::string ExcludePath(const std::string& toplevel) { return path::Join({toplevel, ".git", "info", "exclude"}); }

bool IsSymlink(const std::string& p) {
  auto info = fs::Lstat(p);
  return info && info->is_symlink;
}

// Appends data to p (created with mode 0644), first ending an unterminated
// last line.
Error AppendLine(const std::string& p, const std::string& line) {
  int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Error::Wrap("open exclude file", Error::FromErrno("open", p, errno));
  std::string data = line + "\n";
  struct stat st {};
  char last = '\n';
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    int rfd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (rfd >= 0) {
      if (::pread(rfd, &last, 1, st.st_size - 1) != 1) last = '\n';
      ::close(rfd);
    }
  }
  if (last != '\n') data.insert(0, "\n");
  Error err;
  for (size_t off = 0; off < data.size();) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = Error::Wrap("append exclude entry", Error::FromErrno("write", p, errno));
      break;
    }
    off += static_cast<size_t>(n);
  }
  ::close(fd);
  return err;
}

}  // namespace

std::string rulesDocTarget(const std::string& repo) { return path::Join({repo, kRulesDoc}); }

std::string gitToplevel(const std::string& dir) {
  process::Command c;
  c.argv = {"git", "-C", dir, "rev-parse", "--show-toplevel"};
  c.stdin_null = true;
  process::Outcome out;
  if (process::Run(c, &out)) return "";
  return text::TrimSpace(out.out);
}

Result<RulesLink> rulesLinkPath(const std::string& scope, const std::string& dir) {
  if (scope == "user") {
    auto home = env::Home();
    if (!home) return Error::Wrap("resolve home dir", home.error());
    return RulesLink{path::Join({*home, ".claude", "rules", kLinkName}), ""};
  }
  if (scope == "project") {
    std::string top = gitToplevel(dir);
    if (top.empty()) {
      return Error::New("project scope requires the current directory to be inside a git repository (cwd: " + dir +
                        ")");
    }
    return RulesLink{path::Join({top, ".claude", "rules", kLinkName}), top};
  }
  return Error::New("unknown scope " + text::Quote(scope));
}

std::string promptRulesScope(const IO& io) {
  io.out << "Install the Orvane Go rules file for [u]ser (~/.claude/rules) or [p]roject "
            "(<git-root>/.claude/rules)? [u/p] ";
  io.out.flush();
  std::string answer = text::ToLower(readLine(io.in));
  return (answer == "p" || answer == "project") ? "project" : "user";
}

Result<std::string> resolveRulesScope(const IO& io, const std::string& scope, bool may_prompt) {
  if (scope == "user" || scope == "project") return scope;
  if (!scope.empty()) return Error::New("invalid --scope " + text::Quote(scope) + " (expected user or project)");
  return may_prompt ? promptRulesScope(io) : std::string("user");
}

Error replaceRulesLink(const std::string& link, const std::string& target) {
  if (auto info = fs::Lstat(link); info) {
    if (!info->is_symlink) return Error::New(link + " exists and is not a symlink — move it aside and retry");
    if (Error err = fs::Remove(link)) return Error::Wrap("replace existing link", err);
  }
  if (Error err = fs::MkdirAll(path::Dir(link), 0755)) return Error::Wrap("create rules dir", err);
  if (Error err = fs::Symlink(target, link)) return Error::Wrap("create symlink", err);
  return Error();
}

Error removeRulesLink(const std::string& link) {
  auto info = fs::Lstat(link);
  if (!info) return info.error().IsNotExist() ? Error() : info.error();
  if (!info->is_symlink) return Error::New(link + " is not a symlink — refusing to delete");
  if (Error err = fs::Remove(link)) return Error::Wrap("remove link", err);
  return Error();
}

Error ensureGitExcludeEntry(const std::string& toplevel) {
  std::string p = ExcludePath(toplevel);
  if (auto data = fs::ReadFile(p); data) {
    for (const std::string& line : text::Split(*data, "\n")) {
      if (text::TrimSpace(line) == kExcludeEntry) return Error();
    }
  }
  if (Error err = fs::MkdirAll(path::Dir(p), 0755)) return Error::Wrap("create .git/info", err);
  return AppendLine(p, kExcludeEntry);
}

Error removeGitExcludeEntry(const std::string& toplevel) {
  std::string p = ExcludePath(toplevel);
  auto data = fs::ReadFile(p);
  if (!data) return data.error().IsNotExist() ? Error() : data.error();
  std::vector<std::string> kept;
  bool dropped = false;
  for (std::string& line : text::Split(*data, "\n")) {
    if (text::TrimSpace(line) == kExcludeEntry) {
      dropped = true;
    } else {
      kept.push_back(std::move(line));
    }
  }
  if (!dropped) return Error();
  return fs::WriteFile(p, text::JoinStrings(kept, "\n"), 0644);
}

Error rulesInstall(const IO& io, const std::string& scope_flag, const std::string& dir, bool may_prompt,
                   const std::string& repo) {
  auto scope = resolveRulesScope(io, scope_flag, may_prompt);
  if (!scope) return scope.error();
  std::string target = rulesDocTarget(repo);
  if (!fs::Stat(target)) {
    return Error::New("judgment-rules doc not found at " + target + " — run `nuv update` (or `git -C " + repo +
                      " pull`) to sync the nuv repo, then retry");
  }
  auto where = rulesLinkPath(*scope, dir);
  if (!where) return where.error();
  if (Error err = replaceRulesLink(where->link, target)) return err;
  if (*scope == "project") {
    if (Error err = ensureGitExcludeEntry(where->toplevel)) return err;
  }
  io.out << "Linked " << where->link << " -> " << target << "\n";
  return Error();
}

Error rulesRemove(const std::string& dir) {
  auto home = env::Home();
  if (!home) return Error::Wrap("resolve home dir", home.error());
  if (Error err = removeRulesLink(path::Join({*home, ".claude", "rules", kLinkName}))) return err;
  std::string top = gitToplevel(dir);
  if (!top.empty()) {
    if (Error err = removeRulesLink(path::Join({top, ".claude", "rules", kLinkName}))) return err;
    if (Error err = removeGitExcludeEntry(top)) return err;
  }
  return Error();
}

void ensureRulesLink(const IO& io, bool install_if_missing, bool may_prompt, const std::string& repo) {
  std::string target = rulesDocTarget(repo);
  if (!fs::Stat(target)) {
    io.err << "warn: rules link skipped: judgment-rules doc not found at " << target << "\n";
    return;
  }
  std::vector<std::string> candidates;
  if (auto home = env::Home(); home) candidates.push_back(path::Join({*home, ".claude", "rules", kLinkName}));
  std::string cwd;
  if (auto wd = fs::Getwd(); wd) {
    cwd = *wd;
    if (std::string top = gitToplevel(cwd); !top.empty()) {
      candidates.push_back(path::Join({top, ".claude", "rules", kLinkName}));
    }
  }
  bool repaired = false;
  for (const std::string& link : candidates) {
    if (!IsSymlink(link)) continue;
    if (Error err = replaceRulesLink(link, target)) {
      io.err << "warn: rules link repair failed: " << err.text() << "\n";
    } else {
      repaired = true;
    }
  }
  if (repaired || !install_if_missing) return;
  if (Error err = rulesInstall(io, "", cwd, may_prompt, repo)) {
    io.err << "warn: rules link install failed: " << err.text() << "\n";
  }
}

Error RunRulesInstall(const IO& io, const std::string& scope) {
  auto cwd = fs::Getwd();
  if (!cwd) return Error::Wrap("resolve cwd", cwd.error());
  return rulesInstall(io, scope, *cwd, isTTY(), config::ResolvedPath());
}

Error RunRulesRemove(const IO&) {
  auto cwd = fs::Getwd();
  if (!cwd) return Error::Wrap("resolve cwd", cwd.error());
  return rulesRemove(*cwd);
}

}  // namespace nuv::cli
