#include "hooks/table.h"

#include "base/stdio.h"

namespace nuv::hooks {

std::istream& HookStreams::In() const { return in != nullptr ? *in : stdio::In(); }
std::ostream& HookStreams::Out() const { return out != nullptr ? *out : stdio::Out(); }
std::ostream& HookStreams::Err() const { return err != nullptr ? *err : stdio::Err(); }

}  // namespace nuv::hooks
