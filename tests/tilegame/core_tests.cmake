# The tile game's core suite, built the same way for Linux and for Windows (win32/).
set(tilegame_core_test_sources
  rng_test.cpp
  lines_test.cpp
  settle_test.cpp
  game_test.cpp
  board_file_test.cpp
  options_test.cpp
  event_log_test.cpp
  render_test.cpp)
list(TRANSFORM tilegame_core_test_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_executable(tilegame_core_tests ${tilegame_core_test_sources})
# zoo_core reads the rendered pictures and checks that the game deals exactly when zoo finds
# no move.
target_link_libraries(tilegame_core_tests PRIVATE tilegame_core zoo_core GTest::gtest_main)
