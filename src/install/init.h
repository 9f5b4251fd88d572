// `nuv init`: clone the nuv repo, migrate a v1 install, link skills, register
// the MCP server and the hooks, link the rules document, save the record.
#pragma once

#include <string>

#include "base/error.h"
#include "install/progress.h"

namespace nuv::install {

// The options of `nuv init`, as its flags set them. Questions are asked
// only when standard input is a terminal and yes is not set.
struct InitOptions {
  std::string path;            // install path; "" asks (when prompting) or takes the default
  std::string project_parent;  // "" asks (when prompting) or takes ~/workspace/orvane
  bool yes = false;            // ask nothing
  bool link_skills = false;    // link without asking
  bool register_mcp = false;   // register without asking
};

struct InitResult {
  bool already_initialized = false;  // a valid repo was found at the path: nothing done
  std::string repo;
  std::string project_parent;
  bool skills_linked = false;
  bool mcp_registered = false;
  bool go_lint_hook = false;
  bool spec_context_hook = false;
  std::string config_path;
};

// The whole installation, in order; progress and questions go through p.
Result<InitResult> Initialize(const InitOptions& opts, const Progress& p);

}  // namespace nuv::install
