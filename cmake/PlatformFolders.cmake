# How the table of cmake/PlatformSets.cmake is read. A row names, for one target system
# (CMAKE_SYSTEM_NAME), a component folder and the folders of its platform set below it; the top
# CMakeLists adds the components of the target system, each component its own set's folders.
# Every folder a row names must hold a CMakeLists.txt: a misspelt or missing one fails the
# configure, naming the row.
include_guard(GLOBAL)

# The systems the table names, in the property platform_systems.
function(platform_note_system system)
  get_property(systems GLOBAL PROPERTY platform_systems)
  if(NOT system IN_LIST systems)
    set_property(GLOBAL APPEND PROPERTY platform_systems ${system})
  endif()
endfunction()

# platform_set(<system> <component> [<folder>...]): <component>, a folder of the repository, is
# built on <system>, with the folders below it that its CMakeLists adds with add_platform_set().
function(platform_set system component)
  get_property(components GLOBAL PROPERTY platform_components_${system})
  if(component IN_LIST components)
    message(FATAL_ERROR "cmake/PlatformSets.cmake names ${component} twice for ${system}")
  endif()
  platform_note_system(${system})
  set_property(GLOBAL APPEND PROPERTY platform_components_${system} ${component})
  set_property(GLOBAL PROPERTY platform_set_${system}_${component} ${ARGN})
endfunction()

# test_folders(<system> <folder>...): the tests, benchmarks and fuzz targets built on <system>
# when LUMORA_BUILD_TESTS is on, folders of the repository.
function(test_folders system)
  platform_note_system(${system})
  set_property(GLOBAL APPEND PROPERTY platform_test_folders_${system} ${ARGN})
endfunction()

# Adds <folder> below the current source folder; fails when it has no CMakeLists.txt.
function(platform_add_folder folder row)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
    message(FATAL_ERROR "cmake/PlatformSets.cmake: ${row} names the folder ${shown}, which has no "
                        "CMakeLists.txt (a misspelt or missing folder)")
  endif()
  add_subdirectory(${folder})
endfunction()

function(platform_components_or_fail out)
  get_property(components GLOBAL PROPERTY platform_components_${CMAKE_SYSTEM_NAME})
  if(NOT components)
    message(FATAL_ERROR "cmake/PlatformSets.cmake has no platform set for ${CMAKE_SYSTEM_NAME}")
  endif()
  set(${out} ${components} PARENT_SCOPE)
endfunction()

# From the top CMakeLists: the components of the target system, in the table's order.
function(add_platform_components)
  platform_components_or_fail(components)
  foreach(component IN LISTS components)
    platform_add_folder(${component} "the ${CMAKE_SYSTEM_NAME} row of ${component}")
  endforeach()
endfunction()

# From a component's CMakeLists: the folders of its platform set on the target system.
function(add_platform_set)
  file(RELATIVE_PATH component ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  platform_components_or_fail(components)
  if(NOT component IN_LIST components)
    message(FATAL_ERROR "cmake/PlatformSets.cmake has no ${CMAKE_SYSTEM_NAME} row for ${component}")
  endif()
  get_property(folders GLOBAL PROPERTY platform_set_${CMAKE_SYSTEM_NAME}_${component})
  foreach(folder IN LISTS folders)
    platform_add_folder(${folder} "the ${CMAKE_SYSTEM_NAME} set of ${component}")
  endforeach()
endfunction()

# From the top CMakeLists: the test, benchmark and fuzz folders of the target system. Every
# folder but the helper library (tests/support, which benchmarks link too) is compiled with
# LUMORA_TEST_COMPILE_OPTIONS after the build type's flags: the suites, and the benchmarks and
# fuzz replays, whose figures no build with those options is for.
function(add_test_folders)
  get_property(folders GLOBAL PROPERTY platform_test_folders_${CMAKE_SYSTEM_NAME})
  get_directory_property(options COMPILE_OPTIONS)
  set(suite_options ${options} ${LUMORA_TEST_COMPILE_OPTIONS})
  if(NOT LUMORA_LAUNCH_TEST_COMPILES)
    set(CMAKE_C_COMPILER_LAUNCHER "")
    set(CMAKE_CXX_COMPILER_LAUNCHER "")
  endif()
  # Not in the Windows build, whose suites define macros of their own for the system's headers
  # that GoogleTest's include (a header precompiled without them is refused).
  set(pch OFF)
  if(LUMORA_TEST_PCH AND NOT WIN32)
    set(pch ON)
  endif()
  if(pch)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${suite_options}")
    add_test_pch()
  endif()
  foreach(folder IN LISTS folders)
    if(folder STREQUAL "tests/support")
      set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options}")
    else()
      set_directory_properties(PROPERTIES COMPILE_OPTIONS "${suite_options}")
    endif()
    platform_add_folder(${folder} "the ${CMAKE_SYSTEM_NAME} test folders")
    if(pch AND folder MATCHES "^tests/" AND NOT folder STREQUAL "tests/support")
      use_test_pch(${CMAKE_CURRENT_SOURCE_DIR}/${folder})
    endif()
  endforeach()
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()

# GoogleTest's header, precompiled once for every suite (LUMORA_TEST_PCH): the target
# test_gtest_pch, made with the suites' options, whose header the suites reuse. Position
# independent, as the suites that link Qt must be: a header precompiled otherwise is refused.
function(add_test_pch)
  set(source ${CMAKE_BINARY_DIR}/test_gtest_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled GoogleTest header's own object.\n")
  add_library(test_gtest_pch OBJECT ${source})
  target_link_libraries(test_gtest_pch PRIVATE GTest::gtest)
  target_precompile_headers(test_gtest_pch PRIVATE <gtest/gtest.h>)
  test_pch_position_independent(test_gtest_pch)
endfunction()

function(test_pch_position_independent target)
  target_compile_options(${target} PRIVATE -fPIC)
endfunction()

# The programs of <dir> and the folders below it that link GoogleTest reuse its precompiled
# header.
function(use_test_pch dir)
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND libraries MATCHES "GTest::g(test|mock)")
      set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM test_gtest_pch)
      test_pch_position_independent(${target})
    endif()
  endforeach()
  get_directory_property(subfolders DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    use_test_pch(${subfolder})
  endforeach()
endfunction()
