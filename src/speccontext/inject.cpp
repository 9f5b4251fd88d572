#include "speccontext/inject_internal.h"

#include <vector>

#include "base/text.h"
#include "markers/markers.h"
#include "speccontext/match_internal.h"
#include "speccontext/shell_internal.h"
#include "speccontext/specread_internal.h"

namespace nuv::speccontext {

std::vector<std::string> SpecTopicStems(const std::string& topic) {
  if (topic == "git") return {"git-workflow", "repo-hygiene"};
  if (topic == "db") return {"mongodb-schema", "redis-usage"};
  return {};
}

std::optional<std::string> detectTopic(const ToolCall& call, const std::string& gate_path, const Switches& sw,
                                       bool git_activity) {
  if (git_activity && sw.git_inject) return "git";
  if (!sw.db_inject) return std::nullopt;
  if (call.bash) {
    if (bashInvokesDBCLI(call.command)) return "db";
  } else if (IsDataLayerPath(gate_path)) {
    return "db";
  }
  return std::nullopt;
}

bool bashInvokesDBCLI(std::string_view command) {
  for (const std::string& segment : splitSegments(command)) {
    auto tokens = tokenizeSegment(segment);
    if (!tokens) continue;
    auto words = commandTokens(*tokens);
    if (words.empty() || words[0].subst) continue;
    const std::string& w = words[0].val;
    if (w == "mongosh" || w == "mongo" || w == "redis-cli" || w == "psql") return true;
  }
  return false;
}

std::string truncateAtBullet(const std::string& text, long long limit) {
  if (limit <= 0) return "";
  if (static_cast<unsigned long long>(limit) >= text.size()) return text;
  // The last "\n- " whose newline lies within the first limit bytes.
  size_t at = text.rfind("\n- ", static_cast<size_t>(limit) - 1);
  if (at == std::string::npos || at == 0) return "";
  return text.substr(0, at + 1);
}

std::string SpecBlock(const std::string& stem, const std::string& conventions) {
  return "## File: " + stem + ".conventions.md\n" + conventions + "\n\n";
}

std::optional<std::string> buildInjectPayload(const std::string& repo, const std::string& topic) {
  std::string text;
  for (const std::string& stem : SpecTopicStems(topic)) {
    auto conventions = readMustConventions(repo, stem);
    if (!conventions) return std::nullopt;
    std::string block = SpecBlock(stem, *conventions);
    if (text.size() + block.size() > kPayloadCap) {
      std::string cut = truncateAtBullet(block, static_cast<long long>(kPayloadCap - text.size()));
      text += cut;
      break;
    }
    text += block;
  }
  std::string payload = text::TrimSpace(text);
  if (payload.empty() || containsInjectionMarker(payload)) return std::nullopt;
  return payload;
}

std::string CompactionKey(std::string_view session_id) { return "spec-context-compact|" + std::string(session_id); }

Result<std::string> InjectionKey(std::string_view session_id, std::string_view agent_id, const std::string& topic) {
  std::string key = "spec-context-inject|" + std::string(session_id) + "|" + std::string(agent_id) + "|" + topic;
  Result<int64_t> compactions = markers::MarkerCount(CompactionKey(session_id));
  if (!compactions) return compactions.error();
  // Each compaction of the conversation starts a new set of markers; before
  // the first one the key is the plain one.
  if (*compactions != 0) key += "|" + std::to_string(*compactions);
  return key;
}

Error MarkCompacted(std::string_view session_id) {
  Result<int64_t> count = markers::markerCountIncr(CompactionKey(session_id));
  return count ? Error() : count.error();
}

std::optional<Answer> injectSpecs(const ToolCall& call, const std::string& gate_path, const std::string& repo,
                                  const Switches& sw, bool git_activity) {
  auto topic = detectTopic(call, gate_path, sw, git_activity);
  if (!topic) return std::nullopt;
  // Once per conversation, agent and topic, and never more often: a store
  // that cannot be read, or cannot record the marker (a read-only cache),
  // means no injection rather than one on every call. The marker is made
  // before the line goes out; Settle takes it back when the line cannot be
  // written, so that a later call tries again.
  Result<std::string> key = InjectionKey(call.session_id, call.agent_id, *topic);
  if (!key) return std::nullopt;
  auto exists = markers::markerExists(*key);
  if (!exists || *exists) return std::nullopt;
  auto payload = buildInjectPayload(repo, *topic);
  if (!payload) return std::nullopt;
  if (markers::markerCreate(*key)) return std::nullopt;
  return Answer{Answer::Kind::kInject, std::move(*payload), std::move(*key)};
}

}  // namespace nuv::speccontext
