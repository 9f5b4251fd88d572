// Spec injection: before a tool call that does git work or touches the data
// layer, the must conventions of the matching organisation-wide specs are
// added to the agent's context, once per conversation, agent and topic.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "speccontext/speccontext.h"

namespace nuv::speccontext {

inline constexpr size_t kPayloadCap = kSpecPayloadCap;

// The whole step: the injection due for the call, its marker made; nullopt
// when the call has no topic, its topic was injected already, the topic's
// specs give nothing, or the marker store cannot be read or cannot record
// the marker.
std::optional<Answer> injectSpecs(const ToolCall& call, const std::string& gate_path, const std::string& repo,
                                  const Switches& sw, bool git_activity);

// The injection marker of the conversation, agent and topic. A compaction of
// the conversation (MarkCompacted) raises its compaction counter, which the
// key carries from the first compaction on, so the markers made before it are
// no longer asked for. Fails when the counter cannot be read.
Result<std::string> InjectionKey(std::string_view session_id, std::string_view agent_id, const std::string& topic);
// The compaction counter of the conversation.
std::string CompactionKey(std::string_view session_id);

// "git", "db" or nullopt.
std::optional<std::string> detectTopic(const ToolCall& call, const std::string& gate_path, const Switches& sw,
                                       bool git_activity);
// True when a segment's command word is mongosh, mongo, redis-cli or psql.
bool bashInvokesDBCLI(std::string_view command);
// One file's block of the injected text: "## File: <stem>.conventions.md",
// its conventions and a blank line.
std::string SpecBlock(const std::string& stem, const std::string& conventions);
// The topic's conventions, SpecBlock blocks capped at
// kPayloadCap bytes; nullopt when a file fails, or the text is empty or
// carries an injection marker.
std::optional<std::string> buildInjectPayload(const std::string& repo, const std::string& topic);
// text cut before the last "\n- " bullet starting within limit bytes.
std::string truncateAtBullet(const std::string& text, long long limit);

}  // namespace nuv::speccontext
