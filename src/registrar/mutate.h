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
// Under the advisory lock "<path>.lock" (3-second wait) the file is read as
// one JSON object (missing or empty: {}) and handed to the mutation. When the
// mutation succeeds, the new text (sorted keys, two-space indentation, one
// newline) is validated by re-parsing; if it equals the file's bytes nothing
// is written. Otherwise the previous bytes go to
// "<path>.nuv-backup-<UTC stamp>" (only at the first write of the path in
// this process, so the backup is the file as it was before the command), the
// text is written to "<path>.tmp" (0600), fsynced and renamed over the path,
// and the directory is fsynced. Backups are written the same atomic way and
// pruned to the three newest only after the write succeeded; a failed write
// leaves the backups as they were. Readers never see a partial file. A
// mutation error is returned unchanged and nothing is written.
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
// the bytes would not change). Call only while the path's lock is held.
Error writeUnderLock(const std::string& path, const json::Value& root);

// Starts a new invocation as far as backups go: the next write of each file
// backs it up again. The program never calls it (one process is one command);
// tests that play several commands in one process do.
void forgetBackups();

// Deletes all but the `keep` newest "<path>.nuv-backup-*" files.
void pruneBackups(const std::string& path, size_t keep);

// "YYYYMMDDTHHMMSS.nnnnnnnnnZ" in UTC: the suffix of a backup's name.
std::string backupStamp();

}  // namespace nuv::registrar
