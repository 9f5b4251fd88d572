# Cross build for macOS on Linux with the pinned Zig toolchain (its bundled
# macOS C headers and libSystem stubs; libc++ is linked statically) and the
# static dependency prefixes that scripts/darwin/make-prefixes builds from
# Debian's source packages. Included by toolchain-<cpu>-macos.cmake, which sets
# NUV_DARWIN_TRIPLE (aarch64-macos, x86_64-macos) and CMAKE_SYSTEM_PROCESSOR.
#
# The prefixes live in $NUV_DARWIN_ROOT, default /var/cache/nuv-darwin:
#   bin/zig-clang, zig-clang++, zig-ar, zig-ranlib   wrappers around `zig cc` and friends
#   <triple>/{include,lib}                           the static libraries of one processor
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20)
set(CMAKE_OSX_DEPLOYMENT_TARGET 11.0 CACHE STRING "oldest macOS the program runs on")
# No SDK: the toolchain brings its own headers and stubs.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")

if(DEFINED ENV{NUV_DARWIN_ROOT})
  set(NUV_DARWIN_ROOT $ENV{NUV_DARWIN_ROOT})
else()
  set(NUV_DARWIN_ROOT /var/cache/nuv-darwin)
endif()
if(NOT NUV_DARWIN_PREFIX)
  if(DEFINED ENV{NUV_DARWIN_PREFIX})
    set(NUV_DARWIN_PREFIX $ENV{NUV_DARWIN_PREFIX})
  else()
    set(NUV_DARWIN_PREFIX ${NUV_DARWIN_ROOT}/${NUV_DARWIN_TRIPLE})
  endif()
endif()
set(_prefix ${NUV_DARWIN_PREFIX})
if(NOT EXISTS ${_prefix} OR NOT EXISTS ${NUV_DARWIN_ROOT}/bin/zig-clang++)
  message(FATAL_ERROR "no macOS toolchain and prefix at ${_prefix} — run scripts/install-deps --darwin")
endif()

set(CMAKE_C_COMPILER ${NUV_DARWIN_ROOT}/bin/zig-clang)
set(CMAKE_CXX_COMPILER ${NUV_DARWIN_ROOT}/bin/zig-clang++)
set(CMAKE_AR ${NUV_DARWIN_ROOT}/bin/zig-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${NUV_DARWIN_ROOT}/bin/zig-ranlib CACHE FILEPATH "")
# The target goes on every command line (compile and link), so compiler caches
# keep the two processors apart.
set(CMAKE_C_COMPILER_TARGET ${NUV_DARWIN_TRIPLE}.${CMAKE_OSX_DEPLOYMENT_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${NUV_DARWIN_TRIPLE}.${CMAKE_OSX_DEPLOYMENT_TARGET})

# Libraries, headers and CMake packages from the prefix only; programs (git,
# python3, npm) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_FRAMEWORK NEVER)
set(CMAKE_FIND_APPBUNDLE NEVER)
set(ENV{PKG_CONFIG_LIBDIR} ${_prefix}/lib/pkgconfig:${_prefix}/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The test programs cannot run here: their tests are listed when CTest runs
# them (on a Mac, scripts/mac-check), not after the link.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NUV_DARWIN_ROOT NUV_DARWIN_PREFIX)
