// The hook marker store: per-user memory shared by short-lived hook processes
// (reminder counters, once-per-conversation markers). Each key is one small
// file in <user cache dir>/nuv-hooks named by the SHA-256 hex digest of the
// key; counters hold a decimal count, existence markers the byte "1". The
// cache directory lies below the home directory that env::Home gives every
// part of the program ($XDG_CACHE_HOME on Linux when set). No lock is taken:
// two simultaneous increments of one key may both see the same previous count.
//
// Two flavours report failure differently: the spec-context set returns every
// error to its caller; hookMarkerCountIncr (used by the go-lint-post hook)
// never fails and gives 1 when the store cannot be used.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/error.h"

namespace nuv::markers {

// <user cache dir>/nuv-hooks, created (mode 0700, parents included) on every call.
Result<std::string> hookStateDir();
// The marker file of key; error "empty marker key" for an empty key.
Result<std::string> hookMarkerPath(const std::string& key);

// Adds one to the counter of key and returns the new count (1 on first use).
// Unparsable contents count as 0; read failures other than absence and write
// failures are returned.
Result<int64_t> markerCountIncr(const std::string& key);
// The counter of key without changing it: 0 when the file is absent or its
// contents do not parse; other read failures are returned.
Result<int64_t> MarkerCount(const std::string& key);
// Whether the marker of key exists (following symbolic links).
Result<bool> markerExists(const std::string& key);
// Creates or overwrites the existence marker of key.
Error markerCreate(const std::string& key);
// Removes the marker of key; an absent one is not an error.
Error RemoveMarker(const std::string& key);

// The hook marker store (<user cache dir>/nuv-hooks): adds one to the counter
// of key and returns the new count. Never fails: an empty key or an unusable
// store gives 1, a failed write still returns the new count.
int64_t hookMarkerCountIncr(const std::string& key);
// Removes the marker files last modified before now - max_age; returns how
// many were removed. Creates nothing; any failure counts as 0.
int PruneStaleMarkers(std::chrono::nanoseconds max_age);

}  // namespace nuv::markers
