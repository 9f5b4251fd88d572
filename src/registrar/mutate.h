// The one way the program changes Claude Code's JSON files (~/.claude.json,
// ~/.claude/settings.json, ~/.claude/.mcp.json), which Claude Code and the
// user change too:
//
//   Error err = mutateJSONAtomic(path, [&](json::Value& root) -> Error {
//     json::Value servers = getOrCreateMap(root, "mcpServers");
//     servers["x"] = ...;
//     root["mcpServers"] = servers;
//     return {};
//   });
//
// A symbolic link at the path is written through and stays: everything
// below happens beside the link's final target (a dangling link is refused).
// Under the lock "<target>.lock" (3-second wait; for ~/.claude.json the lock
// directory Claude Code takes, for the other files an advisory lock file: see
// lock.h) the file is read as one JSON object (missing or empty: {}) and
// handed to the mutation. When the
// mutation succeeds, the new text (sorted keys, two-space indentation, one
// newline) is validated by re-parsing; if it equals the file's bytes nothing
// is written. Otherwise the previous bytes go to
// "<target>.nuv-backup-<UTC stamp>" (only at the first write of the target in
// this process, so the backup is the file as it was before the command), the
// text is written to "<target>.tmp" (0600) and fsynced, and, if the target is
// still the file that was read (another program may have replaced it
// meanwhile: then it is read and mutated again, up to five times), renamed
// over it; the directory is fsynced. Backups are written the same atomic way
// and pruned to the three newest only after the write succeeded, the one just
// written always among them; a failed write leaves the backups as they were.
// Readers never see a partial file. A mutation error is returned unchanged
// and nothing is written; a mutation may be called more than once.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace nuv::registrar {

using Mutation = std::function<Error(json::Value& root)>;

Error mutateJSONAtomic(const std::string& path, const Mutation& mutation);

// The member under key when it is an object; otherwise a new empty object,
// which is not stored (the caller stores it back after filling it).
json::Value getOrCreateMap(const json::Value& obj, const std::string& key);

// The file's top-level object: {} when the file is missing or empty (or holds
// only null); "<path>: invalid JSON: <decoder text>" when it is malformed or
// not an object; other read errors unchanged.
Result<json::Value> readJSONOrEmpty(const std::string& path);

// Encodes, validates, backs up and atomically replaces the file (nothing when
// the bytes would not change), as it is now. Call only while the path's lock is held.
Error writeUnderLock(const std::string& path, const json::Value& root);

// Starts a new invocation as far as backups go: the next write of each file
// backs it up again. The program never calls it (one process is one command);
// tests that play several commands in one process do.
void ForgetBackups();

// Keeps `keep` of the "<path>.nuv-backup-*" files: just_written (a backup's
// path, when given) and the newest of the others by name.
void pruneBackups(const std::string& path, size_t keep, const std::string& just_written = "");

// "YYYYMMDDTHHMMSS.nnnnnnnnnZ" in UTC: the suffix of a backup's name.
std::string BackupStamp();

}  // namespace nuv::registrar
