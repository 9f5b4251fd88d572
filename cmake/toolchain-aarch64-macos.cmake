# Cross build for macOS on Apple silicon (arm64) on Linux: cmake/macos-zig.cmake.
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(NUV_DARWIN_TRIPLE aarch64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/macos-zig.cmake)
