// Lost writes on a Claude Code file shared with a writer that takes no lock.
//
//   bench_registrar_stress [mutations] [max writer pause in microseconds]
//
// A child process stands in for Claude Code on settings.json: in a loop it
// reads the file, adds its own member "w<N>" and replaces the file through a
// temporary file and a rename, without any lock, pausing a random time up to
// the given bound between writes. Meanwhile this process makes the given
// number of nuv mutations (each adds "n<N>") through the one locked mutation.
// At the end every "w<N>" the writer wrote must still be in the file: one
// that is missing was overwritten by a nuv write made from an older read.
// (Members "n<N>" the writer drops are the writer's own race, reported
// apart.) Bounded: the writer stops when nuv is done or after 60 seconds.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "base/fs.h"
#include "base/json.h"
#include "registrar/mutate.h"

namespace {

using Clock = std::chrono::steady_clock;

// The writer, until stop_fd is closed: writes to count_fd how many writes it made.
void RunWriter(const std::string& file, int pause_us, int stop_fd, int count_fd) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> pause(0, pause_us);
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  long writes = 0;
  for (;;) {
    char c;
    if (read(stop_fd, &c, 1) != -1 || Clock::now() > deadline) break;
    auto data = nuv::fs::ReadFile(file);
    if (!data) continue;
    auto doc = nuv::json::Parse(*data);
    if (!doc || !doc->is_object()) continue;
    (*doc)["w" + std::to_string(writes)] = true;
    const std::string tmp = file + ".host-tmp";
    if (nuv::fs::WriteFile(tmp, nuv::json::EncodeIndent(*doc) + "\n", 0600)) continue;
    if (nuv::fs::Rename(tmp, file)) continue;
    ++writes;
    usleep(static_cast<useconds_t>(pause(rng)));
  }
  dprintf(count_fd, "%ld\n", writes);
}

}  // namespace

int main(int argc, char** argv) {
  const int mutations = argc > 1 ? std::atoi(argv[1]) : 300;
  const int pause_us = argc > 2 ? std::atoi(argv[2]) : 2000;
  auto dir = nuv::fs::MkdirTemp("nuv-stress-");
  if (!dir) return 2;
  const std::string file = *dir + "/settings.json";
  if (nuv::fs::WriteFile(file, "{}\n", 0600)) return 2;

  int stop[2], count[2];
  if (pipe(stop) != 0 || pipe(count) != 0) return 2;
  const pid_t writer = fork();
  if (writer == 0) {
    close(stop[1]);
    close(count[0]);
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    RunWriter(file, pause_us, stop[0], count[1]);
    _exit(0);
  }
  close(stop[0]);
  close(count[1]);

  int failed = 0;
  const auto start = Clock::now();
  for (int i = 0; i < mutations; ++i) {
    nuv::registrar::ForgetBackups();
    nuv::Error err = nuv::registrar::mutateJSONAtomic(file, [&](nuv::json::Value& root) -> nuv::Error {
      root["n" + std::to_string(i)] = true;
      return {};
    });
    if (err) {
      ++failed;
      std::fprintf(stderr, "mutation %d: %s\n", i, err.Text().c_str());
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(stop[1]);
  char buf[32] = {0};
  const ssize_t n = read(count[0], buf, sizeof buf - 1);
  waitpid(writer, nullptr, 0);
  const long writes = n > 0 ? std::atol(buf) : 0;

  auto final_doc = nuv::json::Parse(nuv::fs::ReadFile(file).value_or("{}"));
  long lost_writer = 0, lost_nuv = 0;
  for (long w = 0; w < writes; ++w) lost_writer += final_doc->contains("w" + std::to_string(w)) ? 0 : 1;
  for (int i = 0; i < mutations; ++i) lost_nuv += final_doc->contains("n" + std::to_string(i)) ? 0 : 1;
  std::printf("writer writes: %ld, lost to nuv's writes: %ld\n", writes, lost_writer);
  std::printf("nuv mutations: %d in %.2fs, failed: %d, dropped by the writer's own race: %ld\n", mutations, seconds,
              failed, lost_nuv);
  (void)nuv::fs::RemoveAll(*dir);
  return lost_writer == 0 ? 0 : 1;
}
