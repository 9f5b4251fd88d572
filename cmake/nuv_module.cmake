# nuv_module(NAME DEPS <targets...> [TEST_DEPS <targets...>])
# One static library per folder under src/, nuv_<NAME>: every .cpp except *_test.cpp and *_fuzz.cpp.
# A file named *_linux.cpp or *_darwin.cpp is one system's half of a platform seam: it is compiled
# only for that system (CMAKE_SYSTEM_NAME Linux or Darwin).
# DEPS names everything the folder's code uses: other modules (nuv_<module>) and imported
# libraries (re2::re2, ...), linked PUBLIC so a user of the module gets them too. There is no
# implicit linking: a module that includes another module's header lists it here.
# The folder's *_test.cpp files form one GoogleTest program, nuv_<NAME>_test, run by CTest; it
# links the module and TEST_DEPS. Each *_fuzz.cpp is a libFuzzer program (NUV_FUZZ=ON).
#
# Checked at the end of configuration, which fails naming the module and file otherwise:
# - every name in DEPS and TEST_DEPS that looks like a target (nuv_* or Namespace::name) is one,
#   instead of the link failing later on an unknown -lnuv_<name>;
# - every #include "<module>/..." of another module is declared: in DEPS for the module's own
#   sources and headers, in DEPS or TEST_DEPS for its tests and fuzz targets;
# - every module has a floor in the table of docs/architecture.md ("| N | `name/` | ..."), and
#   every module it declares (so every module it includes) sits on a lower floor: the order
#   the document describes is the order the build accepts.
function(nuv_module name)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS" ${ARGN})
  if(M_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "nuv_module(${name}): unexpected arguments: ${M_UNPARSED_ARGUMENTS}")
  endif()
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_src)
  set(_tests)
  set(_fuzz)
  foreach(f ${_all})
    if((f MATCHES "_linux\\.cpp$" AND NOT CMAKE_SYSTEM_NAME STREQUAL "Linux") OR
       (f MATCHES "_darwin\\.cpp$" AND NOT CMAKE_SYSTEM_NAME STREQUAL "Darwin"))
      continue()
    elseif(f MATCHES "_test\\.cpp$")
      list(APPEND _tests ${f})
    elseif(f MATCHES "_fuzz\\.cpp$")
      list(APPEND _fuzz ${f})
    else()
      list(APPEND _src ${f})
    endif()
  endforeach()
  add_library(nuv_${name} STATIC ${_src})
  target_include_directories(nuv_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(nuv_${name} PUBLIC ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY NUV_MODULES nuv_${name})
  set_property(GLOBAL PROPERTY NUV_MODULE_FILE_${name} ${CMAKE_CURRENT_LIST_FILE})
  set_property(GLOBAL PROPERTY NUV_MODULE_DEPS_${name} ${M_DEPS})
  set_property(GLOBAL PROPERTY NUV_MODULE_TEST_DEPS_${name} ${M_TEST_DEPS})
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set_property(GLOBAL PROPERTY NUV_MODULE_SOURCES_${name} ${_src} ${_headers})
  set_property(GLOBAL PROPERTY NUV_MODULE_TEST_SOURCES_${name} ${_tests} ${_fuzz})
  if(_tests)
    add_executable(nuv_${name}_test ${_tests})
    target_link_libraries(nuv_${name}_test PRIVATE nuv_${name} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(nuv_${name}_test PRIVATE NUV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(nuv_${name}_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
  if(NUV_FUZZ AND _fuzz)
    foreach(f ${_fuzz})
      get_filename_component(_fname ${f} NAME_WE)
      add_executable(${_fname} ${f})
      target_link_options(${_fname} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${_fname} PRIVATE nuv_${name})
    endforeach()
  endif()
endfunction()

# Run once at the end of the top-level directory, when every module has been declared.
function(_nuv_check_module_deps)
  get_property(_mods GLOBAL PROPERTY NUV_MODULES)
  set(_floors_doc ${CMAKE_SOURCE_DIR}/docs/architecture.md)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_floors_doc})
  file(STRINGS ${_floors_doc} _rows REGEX "^\\| [0-9]+ \\| `[a-z_]+/` \\|")
  foreach(_row IN LISTS _rows)
    string(REGEX REPLACE "^\\| ([0-9]+) \\| `([a-z_]+)/`.*" "\\1;\\2" _pair "${_row}")
    list(GET _pair 0 _floor)
    list(GET _pair 1 _floor_name)
    set(_floor_of_nuv_${_floor_name} ${_floor})
  endforeach()
  set(_missing)
  foreach(_mod IN LISTS _mods)
    string(REGEX REPLACE "^nuv_" "" _name ${_mod})
    get_property(_file GLOBAL PROPERTY NUV_MODULE_FILE_${_name})
    get_property(_deps GLOBAL PROPERTY NUV_MODULE_DEPS_${_name})
    get_property(_test_deps GLOBAL PROPERTY NUV_MODULE_TEST_DEPS_${_name})
    if(NOT DEFINED _floor_of_${_mod})
      list(APPEND _missing "  ${_mod} (${_file}) has no floor in the table of docs/architecture.md")
    endif()
    foreach(_dep IN LISTS _deps _test_deps)
      if((_dep MATCHES "^nuv_" OR _dep MATCHES "::") AND NOT TARGET ${_dep})
        list(APPEND _missing "  ${_mod} (${_file}) depends on ${_dep}, which is not a target")
      elseif(_dep IN_LIST _mods AND DEFINED _floor_of_${_mod} AND DEFINED _floor_of_${_dep}
             AND NOT _floor_of_${_dep} LESS _floor_of_${_mod})
        set(_floors "floor ${_floor_of_${_mod}}, ${_dep} is on floor ${_floor_of_${_dep}}")
        list(APPEND _missing "  ${_mod} (${_file}) depends on ${_dep} (${_floors}): only lower floors")
      endif()
    endforeach()
    get_property(_sources GLOBAL PROPERTY NUV_MODULE_SOURCES_${_name})
    get_property(_test_sources GLOBAL PROPERTY NUV_MODULE_TEST_SOURCES_${_name})
    foreach(_kind IN ITEMS sources test_sources)
      set(_allowed ${_mod} ${_deps})
      if(_kind STREQUAL "test_sources")
        list(APPEND _allowed ${_test_deps})
      endif()
      foreach(_f IN LISTS _${_kind})
        file(STRINGS ${_f} _includes REGEX "^#include \"[a-z_]+/")
        foreach(_inc IN LISTS _includes)
          string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "nuv_\\1" _used "${_inc}")
          if(_used IN_LIST _mods AND NOT _used IN_LIST _allowed)
            list(APPEND _missing "  ${_mod} (${_file}) does not declare ${_used}, used by ${_f}")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  if(_missing)
    list(JOIN _missing "\n" _text)
    message(FATAL_ERROR "module dependencies do not match the code:\n${_text}\n"
                        "A module is declared by nuv_module() in src/<name>/CMakeLists.txt.")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _nuv_check_module_deps)

# Sanitizer and fuzzing builds (clang). NUV_SANITIZE instruments every target with
# AddressSanitizer and UndefinedBehaviorSanitizer; any report stops the program. Code and tests
# that cannot run instrumented (memory limits, for instance) test the NUV_SANITIZED definition.
# NUV_FUZZ implies it and adds coverage instrumentation everywhere, so libFuzzer learns from the
# library code its targets call, not only from the target's own file.
if(NUV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "NUV_FUZZ needs clang++ (libFuzzer): configure with CXX=clang++")
  endif()
  set(NUV_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(NUV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(NUV_SANITIZED=1)
endif()
