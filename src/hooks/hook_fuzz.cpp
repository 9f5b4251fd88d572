// libFuzzer target: the whole hook on arbitrary standard input. A temporary
// HOME holds an installation record, a nuv repo switching every function on
// and a service project; "@P" in the input stands for the project's path so
// that events can reach the gated paths. Whatever the input, the hook must
// write at most one line, and that line must be JSON.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/fs.h"
#include "base/json.h"
#include "hooks/spec_context.h"

namespace {

std::string g_project;

void Put(const std::string& p, const std::string& content) {
  auto slash = p.rfind('/');
  (void)nuv::fs::MkdirAll(p.substr(0, slash), 0755);
  (void)nuv::fs::WriteFile(p, content, 0644);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string home = *nuv::fs::MkdirTemp("nuv-hook-fuzz-");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  unsetenv("NUV_SPEC_CONTEXT_OFF");
  g_project = home + "/projects/svc";
  Put(home + "/.config/orvane-nuv/config.json",
      "{\"project_parent_dir\": \"" + home + "/projects\", \"repo_path\": \"" + home + "/nuv\"}");
  Put(home + "/nuv/nuv-mcp/spec-hooks.json", "{\"git_enforce_enabled\": true}");
  const std::string spec = "## Conventions\n- **[must]** Rule one — *(why: x)*\n";
  for (const char* stem : {"git-workflow", "repo-hygiene", "mongodb-schema", "redis-usage"}) {
    Put(home + "/nuv/nuv-mcp/wiki/specs/_global/" + stem + ".conventions.md", spec);
  }
  Put(g_project + "/.git/HEAD", "ref: refs/heads/master\n");
  (void)nuv::fs::MkdirAll(g_project + "/.git/refs/heads", 0755);
  (void)nuv::fs::MkdirAll(g_project + "/.git/objects", 0755);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  for (size_t at = input.find("@P"); at != std::string::npos; at = input.find("@P", at)) {
    input.replace(at, 2, g_project);
    at += g_project.size();
  }
  std::istringstream in(input);
  std::ostringstream out;
  if (nuv::hooks::RunSpecContext(in, out) != 0) abort();
  const std::string s = out.str();
  if (s.empty()) return 0;
  if (s.back() != '\n' || s.find('\n') != s.size() - 1) abort();
  if (!nuv::json::Valid(s)) abort();
  return 0;
}
