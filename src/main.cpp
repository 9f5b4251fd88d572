// Process entry only: everything else lives in cli/.
#include "cli/entry.h"

int main(int argc, char** argv) { return nuv::cli::Main(argc, argv); }
