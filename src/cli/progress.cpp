#include "cli/progress.h"

#include <ostream>

namespace nuv::cli {

namespace {

// A stream that accepts and drops everything.
std::ostream& Discard() {
  static std::ostream sink(nullptr);
  sink.clear();
  return sink;
}

}  // namespace

install::Progress ProgressOf(const IO& io, bool quiet) {
  return install::Progress{quiet ? Discard() : io.out, io.err, io.in, io.out};
}

}  // namespace nuv::cli
