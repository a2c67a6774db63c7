# Fails when a file of a pure core (lumora/core, zoo/core, tools/tilegame/core) or of a shared
# library (libs/*) includes anything but the C++ standard library, its own folder, or a shared
# library, each named from the repository's top folder, as every include of the repository is.
# Run as: cmake -DROOT=<source folder> -P check_core_includes.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

# The C++20 standard library headers, with the C library's <cxxx> forms.
set(standard_headers
  algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
  condition_variable coroutine deque exception execution expected filesystem format forward_list
  fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
  limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
  random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
  sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread
  tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant
  vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype)

set(checked_folders lumora/core zoo/core tools/tilegame/core)
file(GLOB libraries LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/libs/*)
foreach(library IN LISTS libraries)
  if(IS_DIRECTORY ${ROOT}/${library})
    list(APPEND checked_folders ${library})
  endif()
endforeach()

set(faults "")
set(checked 0)
foreach(folder IN LISTS checked_folders)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include")
    get_filename_component(own_dir ${source} DIRECTORY)
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(name ${CMAKE_MATCH_1})
        if(NOT name IN_LIST standard_headers)
          string(APPEND faults "  ${source}: <${name}> is not a standard library header\n")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(name ${CMAKE_MATCH_1})
        if(name MATCHES "^libs/[^/]+/" AND EXISTS ${ROOT}/${name})
          # a shared library, itself checked here
        elseif(name MATCHES "^${folder}/" AND EXISTS ${ROOT}/${name})
          # its own folder
        elseif(EXISTS ${ROOT}/${own_dir}/${name})
          string(APPEND faults "  ${source}: \"${name}\" is named from beside the file, not from the "
                               "repository's top folder (\"${own_dir}/${name}\")\n")
        else()
          string(APPEND faults "  ${source}: \"${name}\" is outside ${folder}\n")
        endif()
      else()
        string(APPEND faults "  ${source}: an include this check cannot read: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no core file found under ${ROOT}")
endif()
if(faults)
  message(FATAL_ERROR "core files with an include a core may not have, or not named from the "
                      "repository's top folder:\n${faults}")
endif()
message(STATUS "${checked} files of ${checked_folders}: standard library and own folder only")
