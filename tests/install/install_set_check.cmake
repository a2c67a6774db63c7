# Every file that the install rules take from the build tree is built by the target install_set,
# which the demos and the package build: `cmake --install` then works after any of them, on a
# build folder that holds nothing else.
#   cmake -DBUILD_DIR=B -DNINJA=N -P install_set_check.cmake
cmake_policy(VERSION 3.25)
# The files of the build graph that building install_set reaches, order-only steps included.
execute_process(COMMAND "${NINJA}" -C "${BUILD_DIR}" -t graph install_set
                OUTPUT_VARIABLE graph ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ninja -t graph install_set failed: ${error}")
endif()
string(REGEX MATCHALL "label=\"[^\"]+\"" labels "${graph}")
set(inputs)
foreach(label ${labels})
  string(REGEX REPLACE "^label=\"(.*)\"$" "\\1" path "${label}")
  # Ninja names files of the build folder relative to it, some outputs by their full path.
  string(REPLACE "${BUILD_DIR}/" "" path "${path}")
  list(APPEND inputs "${path}")
endforeach()

file(GLOB_RECURSE manifests "${BUILD_DIR}/cmake_install.cmake")
set(checked 0)
set(missing)
foreach(manifest ${manifests})
  file(READ "${manifest}" text)
  # A rule may go on over several lines; file names hold no parenthesis.
  string(REGEX MATCHALL "file\\(INSTALL [^)]*\\)" rules "${text}")
  foreach(rule ${rules})
    string(REGEX MATCHALL "\"${BUILD_DIR}/[^\"]+\"" sources "${rule}")
    foreach(source ${sources})
      string(REPLACE "\"" "" source "${source}")
      file(RELATIVE_PATH relative "${BUILD_DIR}" "${source}")
      math(EXPR checked "${checked} + 1")
      # A file is one of the inputs; a folder holds some.
      list(FIND inputs "${relative}" found)
      if(found EQUAL -1)
        set(inside FALSE)
        foreach(input ${inputs})
          string(FIND "${input}" "${relative}/" at)
          if(at EQUAL 0)
            set(inside TRUE)
            break()
          endif()
        endforeach()
        if(NOT inside)
          list(APPEND missing "${relative}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# The four programs, the icons and the compressed pages at least.
if(checked LESS 6)
  message(FATAL_ERROR "found only ${checked} installed files of the build tree in ${BUILD_DIR}")
endif()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "installed but not built by install_set:\n  ${missing}")
endif()
message(STATUS "install_set builds all ${checked} installed files of the build tree")
