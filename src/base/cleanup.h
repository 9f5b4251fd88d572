// What a run leaves behind when SIGINT, SIGTERM or SIGHUP ends it: nothing.
// Every temporary file and every lock a command makes is registered here for
// as long as it exists; the signal handler removes them all (files first,
// then lock directories) and the signal then ends the process with its own
// status, as it would have without the handler.
//
//   cleanup::OnSignal remove_tmp;
//   {
//     cleanup::HoldSignals hold;            // no signal between the creation and the registration
//     if (create(tmp) succeeded) remove_tmp = cleanup::OnSignal::File(tmp);
//   }
//   ... write, rename ...
//   remove_tmp.Forget();                    // also done by the destructor
//
// The handlers are installed while something is registered, and the earlier
// dispositions put back after; a signal ignored before (nohup) stays ignored.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace nuv::cleanup {

class OnSignal {
 public:
  OnSignal() = default;
  // Removes the file p (unlink) when a signal ends the process.
  static OnSignal File(const std::string& p);
  // Removes the directory p (rmdir) when a signal ends the process, provided
  // it is still the directory of that device and inode (a lock taken over
  // by another process is not ours to remove).
  static OnSignal Dir(const std::string& p, dev_t dev, ino_t ino);

  OnSignal(OnSignal&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  OnSignal& operator=(OnSignal&& other) noexcept;
  OnSignal(const OnSignal&) = delete;
  OnSignal& operator=(const OnSignal&) = delete;
  ~OnSignal() { Forget(); }

  // The path is no longer removed on a signal.
  void Forget();
  bool Registered() const { return slot_ >= 0; }

 private:
  explicit OnSignal(int slot) : slot_(slot) {}
  int slot_ = -1;
};

// Blocks SIGINT, SIGTERM and SIGHUP while it lives; one that arrives meanwhile
// is delivered when it goes away.
class HoldSignals {
 public:
  HoldSignals();
  ~HoldSignals();
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace nuv::cleanup
