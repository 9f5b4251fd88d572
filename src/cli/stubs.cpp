// Handlers whose commands are wired but not built yet. Each fails loudly,
// never with a silent success. Delete a stub when its real handler lands.
#include "cli/handlers.h"

namespace nuv::cli {

namespace {
Error NotImplemented() { return Error::New("not implemented yet"); }
}  // namespace



}  // namespace nuv::cli
