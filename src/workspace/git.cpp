#include "workspace/git.h"

#include <chrono>
#include <string_view>
#include <unordered_map>

#include "base/path.h"
#include "base/process.h"
#include "base/text.h"

namespace nuv::workspace {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The time limits of the calls the hooks make.
constexpr seconds kTopLevelLimit{3};
constexpr seconds kBranchLimit{2};
constexpr seconds kHookQueryLimit{3};

// The variables that could point git at another repository than the one asked about.
constexpr const char* kScrubbedEnv[] = {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR"};

// Options before the subcommand on every call: no pager, and no file system
// monitor program started on the repository's say-so.
constexpr const char* kGlobalOptions[] = {"--no-pager", "-c", "core.fsmonitor=false"};

// Options of every diff whose output is parsed: no external diff program or
// textconv filter, no colour, the fixed a/ b/ prefixes, paths from the top
// level, hunks never merged across unchanged lines, names C-quoted.
constexpr const char* kDiffOptions[] = {
    "--no-ext-diff",   "--no-textconv",          "--no-color", "--no-relative", "--src-prefix=a/",
    "--dst-prefix=b/", "--inter-hunk-context=0", "-U0"};

struct Call {
  Call(std::string d, std::vector<std::string> c, std::vector<std::string> a)
      : dir(std::move(d)), config(std::move(c)), args(std::move(a)) {}
  std::string dir;                  // git -C dir; empty: the current directory
  std::vector<std::string> config;  // "name=value" given as -c options
  std::vector<std::string> args;    // the subcommand and its arguments
  milliseconds timeout{0};
  std::vector<std::string> env_set;
  std::optional<std::string> input;
  process::Stream out = process::Stream::kCapture;
  process::Stream err = process::Stream::kDiscard;
};

Error Run(const Call& call, process::Outcome* outcome) {
  process::Command cmd;
  cmd.argv = {"git"};
  cmd.argv.insert(cmd.argv.end(), std::begin(kGlobalOptions), std::end(kGlobalOptions));
  for (const std::string& c : call.config) cmd.argv.insert(cmd.argv.end(), {"-c", c});
  if (!call.dir.empty()) cmd.argv.insert(cmd.argv.end(), {"-C", call.dir});
  cmd.argv.insert(cmd.argv.end(), call.args.begin(), call.args.end());
  cmd.env_unset = {std::begin(kScrubbedEnv), std::end(kScrubbedEnv)};
  cmd.env_set = call.env_set;
  cmd.stdin_data = call.input;
  cmd.stdin_null = !call.input;
  cmd.out = call.out;
  cmd.err = call.err;
  cmd.timeout = call.timeout;
  return process::Run(cmd, outcome);
}

Result<std::string> Output(const Call& call) {
  process::Outcome outcome;
  if (Error err = Run(call, &outcome)) return err;
  return std::move(outcome.out);
}

// The output's first line without its line ending.
Result<std::string> Line(const Call& call) {
  Result<std::string> out = Output(call);
  if (!out) return out;
  std::string s = std::move(*out);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

Result<std::string> Trimmed(const Call& call) {
  Result<std::string> out = Output(call);
  if (!out) return out;
  return text::TrimSpace(*out);
}

// A hook's read-only query of the work tree around dir.
Call HookQuery(const std::string& dir, std::vector<std::string> args) {
  Call call{dir, {"core.quotePath=true"}, std::move(args)};
  call.timeout = kHookQueryLimit;
  call.env_set = {"GIT_OPTIONAL_LOCKS=0"};
  return call;
}

std::vector<std::string> DiffArgs(std::initializer_list<std::string> tail) {
  std::vector<std::string> args{"diff"};
  args.insert(args.end(), std::begin(kDiffOptions), std::end(kDiffOptions));
  args.insert(args.end(), tail);
  return args;
}

process::Stream StreamFor(GitOutput output) {
  return output == GitOutput::kTerminal ? process::Stream::kInherit : process::Stream::kDiscard;
}

// Splits cat-file --batch output into one entry per request, in order.
Result<std::vector<std::optional<std::string>>> ParseBatch(std::string_view out,
                                                           const std::vector<std::string>& requests) {
  std::vector<std::optional<std::string>> blobs;
  blobs.reserve(requests.size());
  for (const std::string& req : requests) {
    // A missing object is echoed as the request itself, which may hold any byte.
    bool answered = false;
    for (const char* verdict : {" missing\n", " ambiguous\n"}) {
      if (text::HasPrefix(out, req) && text::HasPrefix(out.substr(req.size()), verdict)) {
        out.remove_prefix(req.size() + std::string_view(verdict).size());
        blobs.emplace_back(std::nullopt);
        answered = true;
        break;
      }
    }
    if (answered) continue;
    // "<id> <type> <size>\n<contents>\n"
    size_t eol = out.find('\n');
    if (eol == std::string_view::npos) return Error::New("git cat-file: truncated answer");
    std::vector<std::string> header = text::Fields(out.substr(0, eol));
    if (header.size() != 3) return Error::New("git cat-file: unexpected answer " + text::Quote(out.substr(0, eol)));
    size_t size = 0;
    if (header[2].empty() || header[2].size() > 18) return Error::New("git cat-file: bad size");
    for (char c : header[2]) {
      if (c < '0' || c > '9') return Error::New("git cat-file: bad size");
      size = size * 10 + static_cast<size_t>(c - '0');
    }
    out.remove_prefix(eol + 1);
    if (out.size() < size + 1) return Error::New("git cat-file: truncated answer");
    if (header[1] == "blob") {
      blobs.emplace_back(std::string(out.substr(0, size)));
    } else {
      blobs.emplace_back(std::nullopt);
    }
    out.remove_prefix(size + 1);
  }
  return blobs;
}

}  // namespace

Result<std::string> TopLevel(const std::string& dir) {
  Call call{dir, {}, {"rev-parse", "--show-toplevel"}};
  call.timeout = kTopLevelLimit;
  return Line(call);
}

std::optional<std::string> CurrentBranch(const std::string& dir) {
  Call call{dir, {}, {"symbolic-ref", "--short", "HEAD"}};
  call.env_set = {"GIT_CONFIG_GLOBAL=/dev/null", "GIT_CONFIG_SYSTEM=/dev/null", "GIT_OPTIONAL_LOCKS=0"};
  call.timeout = kBranchLimit;
  Result<std::string> out = Trimmed(call);
  if (!out) return std::nullopt;
  return std::move(*out);
}

Result<bool> InsideWorkTree(const std::string& dir) {
  Result<std::string> out = Trimmed(HookQuery(dir, {"rev-parse", "--is-inside-work-tree"}));
  if (!out) return out.error();
  return *out == "true";
}

Result<bool> IsTracked(const std::string& file) {
  process::Outcome outcome;
  Error err = Run(HookQuery(path::Dir(file), {"ls-files", "--error-unmatch", "--", file}), &outcome);
  if (!err) return true;
  if (outcome.exit_code == 1) return false;  // a path the index does not know
  return err;
}

namespace {

// "git ls-files -z <options> -- <paths>" in dir, its NUL-separated entries.
Result<std::vector<std::string>> ListFiles(const std::string& dir, std::vector<std::string> args,
                                           const std::vector<std::string>& paths) {
  args.insert(args.begin(), {"--literal-pathspecs", "ls-files", "-z"});
  args.emplace_back("--");
  args.insert(args.end(), paths.begin(), paths.end());
  Result<std::string> out = Output(Call(dir, {}, std::move(args)));
  if (!out) return out.error();
  std::vector<std::string> entries = text::Split(*out, std::string_view("\0", 1));
  if (!entries.empty() && entries.back().empty()) entries.pop_back();
  return entries;
}

}  // namespace

Result<std::vector<std::string>> KeptFiles(const std::string& dir, const std::vector<std::string>& paths) {
  return ListFiles(dir, {"--cached", "--others", "--exclude-standard"}, paths);
}

Result<std::map<std::string, std::string>> IndexModes(const std::string& dir, const std::vector<std::string>& paths) {
  Result<std::vector<std::string>> entries = ListFiles(dir, {"--stage"}, paths);
  if (!entries) return entries.error();
  std::map<std::string, std::string> modes;
  for (const std::string& e : *entries) {  // "<mode> <object> <stage>\t<path>"
    const size_t tab = e.find('\t');
    const size_t space = e.find(' ');
    if (tab == std::string::npos || space == std::string::npos || space > tab) continue;
    modes[e.substr(tab + 1)] = e.substr(0, space);
  }
  return modes;
}

Result<std::string> DiffAgainstHead(const std::string& file) {
  return Output(HookQuery(path::Dir(file), DiffArgs({"HEAD", "--", file})));
}

Result<std::string> DiffRange(const std::string& range) {
  return Output(Call("", {"core.quotePath=true"}, DiffArgs({range, "--"})));
}

Result<std::vector<std::optional<std::string>>> ReadBlobs(const std::string& top, const std::string& rev,
                                                          const std::vector<std::string>& paths) {
  // git resolves "rev:path" by walking the trees for each request, which
  // costs more than the blob itself once there are many; past a few paths
  // one listing of rev's tree names every blob by its id instead.
  constexpr size_t kByPathMax = 64;
  std::vector<std::string> requests;
  requests.reserve(paths.size());
  if (paths.size() <= kByPathMax) {
    for (const std::string& p : paths) requests.push_back(rev + ":" + p);
  } else {
    Result<std::string> tree = Output(Call(top, {}, {"ls-tree", "-r", "-z", "--full-tree", rev}));
    if (!tree) return tree.error();
    std::unordered_map<std::string_view, std::string_view> ids;  // path -> blob id
    for (std::string_view rest = *tree; !rest.empty();) {
      const size_t end = rest.find('\0');
      std::string_view entry = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      const size_t tab = entry.find('\t');
      if (tab == std::string_view::npos) continue;
      std::vector<std::string> meta = text::Fields(entry.substr(0, tab));  // "<mode> <type> <id>"
      if (meta.size() != 3 || meta[1] != "blob") continue;
      ids.emplace(entry.substr(tab + 1), entry.substr(tab - meta[2].size(), meta[2].size()));
    }
    // A path that names no blob is asked as itself and comes back missing.
    for (const std::string& p : paths) {
      auto it = ids.find(p);
      requests.push_back(it != ids.end() ? std::string(it->second) : rev + ":" + p);
    }
  }
  std::string input;
  for (const std::string& r : requests) {
    input += r;
    input += '\0';
  }
  Call call(top, {}, {"cat-file", "--batch", "-z"});
  call.input = std::move(input);
  Result<std::string> out = Output(call);
  if (!out) return out.error();
  return ParseBatch(*out, requests);
}

Result<std::string> HeadRev(const std::string& repo) { return Trimmed(Call(repo, {}, {"rev-parse", "HEAD"})); }

Result<std::string> Upstream(const std::string& repo) {
  return Trimmed(Call(repo, {}, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"}));
}

Result<std::string> RemoteBranchRefs(const std::string& repo, const std::string& remote, const std::string& branch) {
  return Output(Call(repo, {}, {"ls-remote", remote, "refs/heads/" + branch}));
}

Result<std::string> LogOneline(const std::string& repo, const std::string& from, const std::string& to) {
  return Output(Call(repo, {"log.showSignature=false"}, {"log", "--oneline", "--no-color", from + ".." + to}));
}

Result<std::string> OriginURL(const std::string& repo) {
  return Trimmed(Call(repo, {}, {"remote", "get-url", "origin"}));
}

Result<std::string> LatestTag(const std::string& repo) {
  return Trimmed(Call(repo, {}, {"describe", "--tags", "--abbrev=0"}));
}

Error Clone(const std::string& url, const std::string& dest, GitOutput out) {
  Call call{"", {}, {"clone", url, dest}};
  call.out = call.err = StreamFor(out);
  process::Outcome outcome;
  return Run(call, &outcome);
}

Error PullFastForward(const std::string& repo, GitOutput out) {
  Call call{repo, {}, {"pull", "--ff-only"}};
  call.out = call.err = StreamFor(out);
  process::Outcome outcome;
  return Run(call, &outcome);
}

}  // namespace nuv::workspace
