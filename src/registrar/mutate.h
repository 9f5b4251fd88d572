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
// one JSON object (missing or empty: {}), handed to the mutation, and, when
// the mutation succeeds, always written back: the previous bytes go to
// "<path>.nuv-backup-<UTC stamp>" (three newest kept), the new text (sorted
// keys, two-space indentation, one newline) is validated by re-parsing,
// written to "<path>.tmp" (0600), fsynced and renamed over the path. Readers
// never see a partial file. A mutation error is returned unchanged and
// nothing is written.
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

// Backs up, encodes, validates and atomically replaces the file. Call only
// while the path's lock is held.
Error writeUnderLock(const std::string& path, const json::Value& root);

// Deletes all but the `keep` newest "<path>.nuv-backup-*" files.
void pruneBackups(const std::string& path, size_t keep);

// "YYYYMMDDTHHMMSS.nnnnnnnnnZ" in UTC: the suffix of a backup's name.
std::string backupStamp();

}  // namespace nuv::registrar
