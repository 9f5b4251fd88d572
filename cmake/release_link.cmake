# How the shipped executable is linked. The default build is the release build,
# so the black-box tests run what ships.
#
# - Linux: fully static and position-independent (-static-pie): no program
#   interpreter and no needed libraries, so the binary runs on any Linux
#   kernel of the last decade whatever its C library (or none), and ASLR stays.
#   A static binary cannot use the C library's run-time loading (dlopen, NSS):
#   the link turns glibc's "statically linked applications" warnings into
#   errors once no part of the program loads a library at run time. The
#   standard stream objects' initialiser is replaced by a no-op (see below).
# - Packed relative relocations are not used: glibc 2.36's static-pie start
#   code does not apply them (the program crashes before main), and in the
#   dynamic build they measured no gain.
# - macOS: the system's C and C++ runtimes are shared libraries there (Apple
#   supports no static executables); unused code is dead-stripped.
# - Every build: unused sections collected. The sanitizer and fuzzing builds
#   stay dynamic, with the shared C++ runtime their runtimes expect.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-ffunction-sections -fdata-sections)

# nuv_release_link(TARGET): the link options of the shipped executable.
function(nuv_release_link target)
  if(APPLE)
    target_link_options(${target} PRIVATE LINKER:-dead_strip)
    return()
  endif()
  target_link_options(${target} PRIVATE LINKER:--gc-sections)
  if(NUV_SANITIZE OR NUV_FUZZ)
    return()
  endif()
  # -static-pie in place of CMake's -pie, which would undo it: the target's own
  # objects are still compiled position-independent.
  set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE)
  target_compile_options(${target} PRIVATE -fPIE)
  target_link_options(${target} PRIVATE -static-pie)
  # The standard stream objects are never used (base/stdio.h): the static
  # initialiser of <iostream> that third-party archives bring along would build
  # them and the C++ locale at every start, so it is linked to a no-op
  # (base/stdio.cpp). Should anything use those objects after all, they are
  # linked in, and the check after the link removes the binary and fails.
  target_link_options(${target} PRIVATE LINKER:--wrap=_ZNSt8ios_base4InitC1Ev
                      LINKER:--wrap=_ZNSt8ios_base4InitD1Ev)
  add_custom_command(TARGET ${target} POST_BUILD VERBATIM
    COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/no_std_streams.sh ${CMAKE_NM} $<TARGET_FILE:${target}>)
  # Any linker warning fails the link: above all glibc's "statically linked
  # applications" warnings about functions that load code at run time (dlopen,
  # NSS), which a static binary must not call.
  target_link_options(${target} PRIVATE LINKER:--fatal-warnings)
endfunction()
