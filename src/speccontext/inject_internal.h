// Spec injection: before a tool call that does git work or touches the data
// layer, the must conventions of the matching organisation-wide specs are
// added to the agent's context, once per conversation, agent and topic.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "speccontext/speccontext.h"

namespace nuv::speccontext {

inline constexpr size_t kPayloadCap = kSpecPayloadCap;

// The whole step: writes at most one injection line to out.
void injectSpecs(const ToolCall& call, const std::string& gate_path, const std::string& repo, const Switches& sw,
                 bool git_activity, std::ostream& out);

// "git", "db" or nullopt.
std::optional<std::string> detectTopic(const ToolCall& call, const std::string& gate_path, const Switches& sw,
                                       bool git_activity);
// True when a segment's command word is mongosh, mongo, redis-cli or psql.
bool bashInvokesDBCLI(std::string_view command);
// The topic's conventions, "## File: <stem>.conventions.md" blocks capped at
// kPayloadCap bytes; nullopt when a file fails, or the text is empty or
// carries an injection marker.
std::optional<std::string> buildInjectPayload(const std::string& repo, const std::string& topic);
// text cut before the last "\n- " bullet starting within limit bytes.
std::string truncateAtBullet(const std::string& text, long long limit);

}  // namespace nuv::speccontext
