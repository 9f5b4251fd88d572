#include "testutil.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/path.h"
#include "base/text.h"

namespace nuv::testutil {

namespace {

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

bool Overridden(const std::vector<std::string>& entries, const std::string& name) {
  for (const auto& e : entries) {
    if (NameOf(e) == name) return true;
  }
  return false;
}

}  // namespace

std::string TempHome::Read(const std::string& rel) const {
  std::ifstream f(*this / rel, std::ios::binary);
  if (!f) {
    ADD_FAILURE() << "cannot read " << (*this / rel);
    return "";
  }
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string NuvBinary() {
  static const std::string kBinary = [] {
    char buf[PATH_MAX];
    std::string built = realpath(NUV_BINARY, buf) != nullptr ? buf : NUV_BINARY;
    const char* tmpdir = std::getenv("TMPDIR");
    auto under = [&](const std::string& dir) {
      return !dir.empty() && built.compare(0, dir.size() + 1, dir + "/") == 0;
    };
    if (!under("/tmp") && !(tmpdir != nullptr && under(path::Clean(tmpdir)))) return built;
    // nuv refuses to register an executable that lives in a temporary
    // directory; tests of registration use a copy kept outside it, one per
    // build of the binary, shared by every test process.
    struct stat st {};
    if (stat(built.c_str(), &st) != 0) return built;
    std::string dir = "/var/tmp/nuv-test-bin/" + std::to_string(st.st_ino) + "-" + std::to_string(st.st_mtime);
    std::string copy = dir + "/nuv";
    if (access(copy.c_str(), X_OK) == 0) return copy;
    std::filesystem::create_directories(dir);
    std::string part = copy + "." + std::to_string(getpid());
    std::error_code ec;
    std::filesystem::copy_file(built, part, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec || chmod(part.c_str(), 0755) != 0 || rename(part.c_str(), copy.c_str()) != 0) return built;
    return copy;
  }();
  return kBinary;
}

process::Outcome RunNuv(const TempHome& home, const std::vector<std::string>& args, const RunOptions& opts) {
  process::Command cmd;
  cmd.argv.push_back(NuvBinary());
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  cmd.dir = opts.dir.empty() ? home.Path() : opts.dir;
  if (!Overridden(opts.env_set, "HOME")) cmd.env_set.push_back("HOME=" + home.Path());
  if (!Overridden(opts.env_set, "NO_NUV_UPDATE_NOTIFIER")) cmd.env_set.push_back("NO_NUV_UPDATE_NOTIFIER=1");
  cmd.env_set.insert(cmd.env_set.end(), opts.env_set.begin(), opts.env_set.end());
  cmd.env_unset = opts.env_unset;
  if (opts.stdin_data.empty()) {
    cmd.stdin_null = true;
  } else {
    cmd.stdin_data = opts.stdin_data;
  }
  cmd.out = process::Stream::kCapture;
  cmd.err = process::Stream::kCapture;
  cmd.timeout = std::chrono::seconds(120);
  process::Outcome res;
  (void)process::Run(cmd, &res);  // a non-zero exit is an outcome the test inspects
  return res;
}

std::string MustRun(const TempHome& home, const std::vector<std::string>& argv, const std::string& dir) {
  process::Command cmd;
  cmd.argv = argv;
  cmd.dir = dir;
  cmd.env_set = {"HOME=" + home.Path(),         "GIT_CONFIG_NOSYSTEM=1",
                 "GIT_AUTHOR_NAME=nuv test",    "GIT_AUTHOR_EMAIL=test@example.com",
                 "GIT_COMMITTER_NAME=nuv test", "GIT_COMMITTER_EMAIL=test@example.com"};
  cmd.env_unset = {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR"};
  cmd.stdin_null = true;
  cmd.out = process::Stream::kCapture;
  cmd.err = process::Stream::kCapture;
  cmd.timeout = std::chrono::seconds(60);
  process::Outcome res;
  Error err = process::Run(cmd, &res);
  if (err) {
    ADD_FAILURE() << text::JoinStrings(argv, " ") << " in " << dir << ": " << err.Text() << "\n" << res.err;
  }
  return res.out;
}

}  // namespace nuv::testutil
