#include "workspace/git.h"

#include <chrono>
#include <string_view>
#include <unordered_map>

#include "base/fs.h"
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

// The most a ".git" or "commondir" file may hold: one path.
constexpr size_t kGitFileMax = 64 * 1024;

// The variables that could point git at another repository than the one
// asked about, or change what a pathspec matches.
constexpr const char* kScrubbedEnv[] = {"GIT_DIR",
                                        "GIT_WORK_TREE",
                                        "GIT_COMMON_DIR",
                                        "GIT_LITERAL_PATHSPECS",
                                        "GIT_GLOB_PATHSPECS",
                                        "GIT_NOGLOB_PATHSPECS",
                                        "GIT_ICASE_PATHSPECS"};

// Options before the subcommand on every call: no pager, and no file system
// monitor program started on the repository's say-so.
constexpr const char* kGlobalOptions[] = {"--no-pager", "-c", "core.fsmonitor=false"};

// Options of every diff whose output is parsed: always text hunks (whatever
// attributes, diff drivers or core.bigFileThreshold say is binary), no
// external diff program or textconv filter, no colour, the fixed a/ b/
// prefixes, paths from the top level, hunks never merged across unchanged
// lines, names C-quoted.
constexpr const char* kDiffOptions[] = {"--text",          "--no-ext-diff",          "--no-textconv",
                                        "--no-color",      "--no-relative",          "--src-prefix=a/",
                                        "--dst-prefix=b/", "--inter-hunk-context=0", "-U0"};

struct Call {
  Call(std::string d, std::vector<std::string> c, std::vector<std::string> a)
      : dir(std::move(d)), config(std::move(c)), args(std::move(a)) {}
  std::string dir;                  // git -C dir; empty: the current directory
  const WorkTree* tree = nullptr;   // named to git explicitly; null: git discovers it
  std::vector<std::string> config;  // "name=value" given as -c options
  std::vector<std::string> args;    // the subcommand and its arguments
  milliseconds timeout{0};
  std::vector<std::string> env_set;
  std::optional<std::string> input;
  process::Stream out = process::Stream::kCapture;
  process::Stream err = process::Stream::kDiscard;
};

Error Run(const Call& call, process::Outcome* outcome) {
  if (call.tree != nullptr && call.tree->git_dir.empty()) {
    return Error::New("no git directory for the work tree " + text::Quote(call.tree->top));
  }
  process::Command cmd;
  cmd.argv = {"git"};
  cmd.argv.insert(cmd.argv.end(), std::begin(kGlobalOptions), std::end(kGlobalOptions));
  for (const std::string& c : call.config) cmd.argv.insert(cmd.argv.end(), {"-c", c});
  if (call.tree != nullptr) {
    cmd.argv.push_back("--git-dir=" + call.tree->git_dir);
    cmd.argv.push_back("--work-tree=" + call.tree->top);
  }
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

// A hook's read-only query of tree, run from its top level. Nothing is
// fetched: a partial clone's missing object is missing, and no transport
// program the repository names is started.
Call HookQuery(const WorkTree& tree, std::vector<std::string> args) {
  Call call{tree.top, {"core.quotePath=true", "protocol.allow=never"}, std::move(args)};
  call.tree = &tree;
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

// One object of a cat-file --batch answer.
struct Object {
  std::string type;  // "blob", "tree", "commit", "tag"
  std::string contents;
};

// Splits cat-file --batch output into one entry per request, in order;
// nullopt for a request that names no object.
Result<std::vector<std::optional<Object>>> ParseBatch(std::string_view out, const std::vector<std::string>& requests) {
  std::vector<std::optional<Object>> objects;
  objects.reserve(requests.size());
  for (const std::string& req : requests) {
    // A missing object is echoed as the request itself, which may hold any byte.
    bool answered = false;
    for (const char* verdict : {" missing\n", " ambiguous\n"}) {
      if (text::HasPrefix(out, req) && text::HasPrefix(out.substr(req.size()), verdict)) {
        out.remove_prefix(req.size() + std::string_view(verdict).size());
        objects.emplace_back(std::nullopt);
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
    objects.emplace_back(Object{header[1], std::string(out.substr(0, size))});
    out.remove_prefix(size + 1);
  }
  return objects;
}

// Runs one `git cat-file --batch -z` over requests.
Result<std::vector<std::optional<Object>>> CatFile(Call call, const std::vector<std::string>& requests) {
  std::string input;
  for (const std::string& r : requests) {
    input += r;
    input += '\0';
  }
  call.args = {"cat-file", "--batch", "-z"};
  call.input = std::move(input);
  Result<std::string> out = Output(call);
  if (!out) return out.error();
  return ParseBatch(*out, requests);
}

// A git directory as git's discovery recognises one: HEAD, and the objects
// and refs directories (in the common directory a "commondir" file names).
bool IsGitDir(const std::string& dir) {
  Result<fs::FileInfo> head = fs::Lstat(path::Join({dir, "HEAD"}));
  if (!head || !(head->is_regular || head->is_symlink)) return false;
  std::string common = dir;
  if (Result<std::string> named = fs::ReadFile(path::Join({dir, "commondir"}), kGitFileMax)) {
    std::string rel = text::TrimRight(*named, "\r\n");
    common = path::IsAbs(rel) ? path::Clean(rel) : path::Join({dir, rel});
  }
  for (const char* sub : {"objects", "refs"}) {
    Result<fs::FileInfo> info = fs::Stat(path::Join({common, sub}));
    if (!info || !info->is_dir) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> GitDirOf(const std::string& dot_git) {
  Result<fs::FileInfo> info = fs::Stat(dot_git);
  if (!info) return std::nullopt;
  if (info->is_dir) return dot_git;
  Result<std::string> data = fs::ReadFile(dot_git, kGitFileMax);
  if (!data || !text::HasPrefix(*data, "gitdir: ")) return std::nullopt;
  std::string named = text::TrimRight(std::string_view(*data).substr(8), "\r\n");
  if (named.empty()) return std::nullopt;
  std::string dir = path::IsAbs(named) ? path::Clean(named) : path::Join({path::Dir(dot_git), named});
  Result<fs::FileInfo> target = fs::Stat(dir);
  if (!target || !target->is_dir) return std::nullopt;
  return dir;
}

std::optional<WorkTree> FindWorkTree(const std::string& dir) {
  // Like git, walk the directories as the file system has them, links resolved.
  Result<std::string> abs = path::Abs(dir.empty() ? "." : dir);
  if (!abs) return std::nullopt;
  Result<std::string> real = fs::EvalSymlinks(*abs);
  if (!real) return std::nullopt;
  Result<fs::FileInfo> start = fs::Stat(*real);
  if (!start || !start->is_dir) return std::nullopt;
  for (std::string d = *real;;) {
    const std::string dot_git = path::Join({d, ".git"});
    if (Result<fs::FileInfo> entry = fs::Stat(dot_git)) {
      // A .git file that names no git directory ends the search, as in git,
      // but still marks the top of a work tree.
      if (entry->is_regular) return WorkTree{d, GitDirOf(dot_git).value_or("")};
      if (entry->is_dir && IsGitDir(dot_git)) return WorkTree{d, dot_git};
    }
    if (IsGitDir(d)) return std::nullopt;  // inside a git directory, or a bare repository
    std::string parent = path::Dir(d);
    if (parent == d) return std::nullopt;
    d = std::move(parent);
  }
}

Result<std::string> TopLevel(const std::string& dir) {
  Call call{dir, {}, {"rev-parse", "--show-toplevel"}};
  call.timeout = kTopLevelLimit;
  return Line(call);
}

std::optional<std::string> CurrentBranch(const std::string& dir) {
  std::optional<WorkTree> tree = FindWorkTree(dir);
  if (!tree) return std::nullopt;
  Call call{tree->top, {}, {"symbolic-ref", "--short", "HEAD"}};
  call.tree = &*tree;
  call.env_set = {"GIT_CONFIG_GLOBAL=/dev/null", "GIT_CONFIG_SYSTEM=/dev/null", "GIT_OPTIONAL_LOCKS=0"};
  call.timeout = kBranchLimit;
  Result<std::string> out = Trimmed(call);
  if (!out) return std::nullopt;
  return std::move(*out);
}

Result<bool> IsTracked(const WorkTree& tree, const std::string& file) {
  process::Outcome outcome;
  Error err = Run(HookQuery(tree, {"ls-files", "--error-unmatch", "--", file}), &outcome);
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

Result<std::optional<std::string>> HeadBlob(const WorkTree& tree, const std::string& file) {
  const std::string prefix = tree.top == "/" ? "/" : tree.top + "/";
  if (!text::HasPrefix(file, prefix)) return Error::New("not in the work tree: " + text::Quote(file));
  const std::vector<std::string> requests = {"HEAD", "HEAD:" + file.substr(prefix.size())};
  auto objects = CatFile(HookQuery(tree, {}), requests);
  if (!objects) return objects.error();
  const std::optional<Object>& head = (*objects)[0];
  if (!head || head->type != "commit") return Error::New("HEAD names no commit");
  std::optional<Object>& blob = (*objects)[1];
  if (!blob || blob->type != "blob") return std::optional<std::string>();
  return std::optional<std::string>(std::move(blob->contents));
}

Result<std::string> DiffRange(const std::string& range) {
  // From the top level whatever the current directory, and "*" crosses "/":
  // every .go file of the tree.
  Call call("", {"core.quotePath=true"}, DiffArgs({range, "--", ":(top)*.go"}));
  call.err = process::Stream::kCapture;
  process::Outcome outcome;
  if (Error err = Run(call, &outcome)) {
    // git's own first line says why ("fatal: ...: no merge base").
    std::string why = text::TrimSpace(outcome.err.substr(0, outcome.err.find('\n')));
    if (why.empty()) return err;
    return Error::WithCause(err.Text() + " (" + text::Printable(why) + ")", err);
  }
  return std::move(outcome.out);
}

Result<bool> IsShallow() {
  Result<std::string> out = Trimmed(Call("", {}, {"rev-parse", "--is-shallow-repository"}));
  if (!out) return out.error();
  return *out == "true";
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
  auto objects = CatFile(Call(top, {}, {}), requests);
  if (!objects) return objects.error();
  std::vector<std::optional<std::string>> blobs;
  blobs.reserve(objects->size());
  for (std::optional<Object>& o : *objects) {
    if (o && o->type == "blob") {
      blobs.emplace_back(std::move(o->contents));
    } else {
      blobs.emplace_back(std::nullopt);
    }
  }
  return blobs;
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
