// Handlers whose commands are wired but not built yet. Each fails loudly,
// never with a silent success. Delete a stub when its real handler lands.
#include "cli/handlers.h"

namespace nuv::cli {

namespace {
Error NotImplemented() { return Error::New("not implemented yet"); }
}  // namespace

Error RunRegisterMCP(const IO&, bool, bool) { return NotImplemented(); }
Error RunRegisterSpecContext(const IO&, bool) { return NotImplemented(); }
Error RunUnregisterSpecContext(const IO&, bool) { return NotImplemented(); }
Error RunRegisterGoLint(const IO&, bool) { return NotImplemented(); }


}  // namespace nuv::cli
