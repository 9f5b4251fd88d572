// The streams a command handler reads and writes. The entry passes the
// process's own; tests pass string streams.
#pragma once

#include <istream>
#include <ostream>

namespace nuv::cli {

struct IO {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

}  // namespace nuv::cli
