// The Progress of the installation commands, over a handler's streams.
#pragma once

#include "cli/io.h"
#include "install/progress.h"

namespace nuv::cli {

// Progress text goes to io.out, or nowhere when quiet (JSON mode); warnings
// to io.err; prompts to io.out in both modes.
install::Progress ProgressOf(const IO& io, bool quiet);

}  // namespace nuv::cli
