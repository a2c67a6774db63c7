# A setup step of the install tests, run as a test of its own:
#   cmake -DMODE=tree -DBUILD_DIR=B -DOUT=D -P stage.cmake          cmake --install B --prefix D
#   cmake -DMODE=package -DBUILD_DIR=B -DOUT=D -DCPACK=C -P stage.cmake  the Debian package into D
file(REMOVE_RECURSE "${OUT}")
if(MODE STREQUAL "tree")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${OUT}"
                  OUTPUT_QUIET RESULT_VARIABLE status)
elseif(MODE STREQUAL "package")
  execute_process(COMMAND "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -G DEB -B "${OUT}"
                  RESULT_VARIABLE status)
else()
  message(FATAL_ERROR "stage.cmake: MODE is tree or package, not '${MODE}'")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "stage.cmake: ${MODE} failed (${status})")
endif()
