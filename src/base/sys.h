// The operating-system primitives that Linux and macOS spell differently, one
// implementation file per system (sys_linux.cpp, sys_darwin.cpp; the build
// compiles the one for its target). Everything here is a thin system call
// wrapper; what the program decides per system (the cache directory, how
// paths compare, where the trust store and the resolver come from) stays in
// the modules and asks env::GOOS(), so tests on Linux reach those branches.
#pragma once

#include <netdb.h>
#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <string>

#include "base/error.h"

namespace nuv::sys {

// A pipe with both ends close-on-exec; false with errno set when it fails.
bool PipeCloexec(int fds[2]);

// A non-blocking, close-on-exec stream socket of the address family; -1 with
// errno set. Its sends with MSG_NOSIGNAL never raise SIGPIPE (a closed peer
// gives EPIPE); on macOS, where not every release honours that flag, no
// write to it does (SO_NOSIGPIPE).
int StreamSocket(int family);

// A close-on-exec datagram socket of the address family; -1 with errno set.
int DatagramSocket(int family);

// Waits for the child pid to end, until the deadline, without reaping it:
// true when it has ended (or cannot be waited for any more), false when the
// deadline came first.
bool AwaitChildExit(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Consumes one pending instance of sig, which the calling thread blocks.
// Call it only when sigpending() shows sig.
void ConsumePendingSignal(int sig);

// Adds to a spawn set-up what keeps every descriptor but 0, 1 and 2 (and the
// ones the file actions place there) out of the child. Returns the
// posix_spawnattr flags the caller ORs into its own.
short CloseOtherDescriptors(posix_spawn_file_actions_t* actions);

// The path of the running executable, symbolic links resolved. When the file
// it was started from has been replaced (an npm upgrade moves the package
// away under a running nuv), the path it was started by, which now leads to
// the new file.
Result<std::string> RunningExecutable();

// An identifier of the current boot of the machine; "" when unknown.
std::string BootID();

// The system's name of a signal as Go's syscall.Signal.String gives it
// ("killed", "terminated"; "signal 64" for one it has no name for).
std::string SignalName(int sig);

// Flushes the open file's data and metadata to stable storage (on macOS past
// the drive's own cache). 0, or -1 with errno set.
int SyncToDisk(int fd);

// The current user's home directory from the user database; "" when there is
// no entry or it names none.
std::string UserDatabaseHome();

// Whether the file system holding the existing path dir compares names
// without regard to case (and, with it, to Unicode normalisation), as
// macOS's default APFS and HFS+ volumes do. False where that cannot be told.
bool NamesIgnoreCase(const std::string& dir);

// getaddrinfo(3) of the system's own resolver, where the program uses it
// (macOS). Elsewhere it is not linked and the call fails with EAI_FAIL.
int SystemGetaddrinfo(const char* host, const addrinfo* hints, addrinfo** out);
void SystemFreeaddrinfo(addrinfo* list);

}  // namespace nuv::sys
