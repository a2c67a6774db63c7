# Fails when a file of the programs and libraries (lumora, zoo, tools, libs) names a file of its
# own with #include "..." otherwise than from the repository's top folder: one include root for
# the whole tree, so that "core/..." can never mean two folders.
# Run as: cmake -DROOT=<source folder> -P check_include_roots.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

set(faults "")
set(checked 0)
foreach(folder lumora zoo tools libs)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp
       ${ROOT}/${folder}/*.rc)
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
      if(NOT name MATCHES "^(lumora|zoo|tools|libs)/" OR NOT EXISTS ${ROOT}/${name})
        string(APPEND faults "  ${source}: \"${name}\"\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no source file found under ${ROOT}")
endif()
if(faults)
  message(FATAL_ERROR "includes not named from the repository's top folder:\n${faults}")
endif()
message(STATUS "${checked} files: every include of the tree's own named from its top folder")
