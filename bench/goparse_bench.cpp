// Parser throughput: goparse::ParseFile over a corpus of Go files held in
// memory (default: every .go file of the Go 1.19 distribution), best of
// several rounds (wall-clock and process CPU time), printed as MB/s beside the Go toolchain's parser timed on
// the same files in the same run by the goparse_ref program.
//
//   bench_goparse [--rounds N] [--ref PATH] [DIR...]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/process.h"
#include "goparse/parser.h"

namespace {

std::vector<std::string> GoFiles(const std::vector<std::string>& dirs) {
  std::vector<std::string> files;
  for (const std::string& dir : dirs) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file() && it->path().extension() == ".go") files.push_back(it->path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// CPU time of the whole process (all threads), user plus system.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::string ref = GOPARSE_REF_BIN;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::stoi(argv[++i]);
    } else if (a == "--ref" && i + 1 < argc) {
      ref = argv[++i];
    } else {
      dirs.push_back(a);
    }
  }
  if (dirs.empty()) dirs = {"/usr/share/go-1.19/src", "/usr/share/go-1.19/test"};

  std::vector<std::string> names;
  std::vector<std::string> srcs;
  size_t total = 0;
  for (const std::string& f : GoFiles(dirs)) {
    auto src = nuv::fs::ReadFile(f);
    if (!src) continue;
    total += src->size();
    names.push_back(f);
    srcs.push_back(std::move(*src));
  }
  if (srcs.empty()) {
    std::fprintf(stderr, "no .go files found\n");
    return 1;
  }
  double best = 0, best_cpu = 0;
  for (int r = 0; r < rounds; r++) {
    auto start = std::chrono::steady_clock::now();
    double cpu_start = CpuSeconds();
    for (size_t i = 0; i < srcs.size(); i++) {
      (void)nuv::goparse::ParseFile(names[i], srcs[i]);  // the time is measured, not the verdict
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = CpuSeconds() - cpu_start;
    if (best == 0 || s < best) best = s;
    if (best_cpu == 0 || cpu < best_cpu) best_cpu = cpu;
  }
  double mb = static_cast<double>(total) / 1e6;
  std::printf("goparse    %5zu files %6.1f MB  wall %7.1f ms %6.1f MB/s  cpu %7.1f ms %6.1f MB/s\n", srcs.size(), mb,
              best * 1000, mb / best, best_cpu * 1000, mb / best_cpu);
  std::fflush(stdout);

  if (!std::filesystem::exists(ref)) {
    std::printf("(no toolchain reference at %s: build the goparse_ref target)\n", ref.c_str());
    return 0;
  }
  std::string list;
  for (const std::string& n : names) list += n + "\n";
  nuv::process::Command cmd;
  cmd.argv = {ref, "-rounds", std::to_string(rounds)};
  cmd.stdin_data = list;
  cmd.out = nuv::process::Stream::kInherit;
  cmd.err = nuv::process::Stream::kInherit;
  nuv::process::Outcome out;
  if (nuv::Error err = nuv::process::Run(cmd, &out)) {
    std::fprintf(stderr, "goparse_ref: %s\n", err.Text().c_str());
    return 1;
  }
  return 0;
}
