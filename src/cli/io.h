// The streams a command handler reads and writes. The entry passes the
// process's own; tests pass string streams.
#pragma once

#include <iostream>

namespace nuv::cli {

struct IO {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

inline IO StdIO() { return IO{std::cin, std::cout, std::cerr}; }

}  // namespace nuv::cli
