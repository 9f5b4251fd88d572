#include "cli/entry.h"

namespace nuv::cli {

int Main(int, char**) { return 0; }

}  // namespace nuv::cli
