# Cross build for macOS on Intel (x86_64) on Linux: cmake/macos-zig.cmake.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NUV_DARWIN_TRIPLE x86_64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/macos-zig.cmake)
