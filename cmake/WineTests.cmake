# add_wine_test(<name> <target> [XVFB <W>x<H>] [ARGS <arguments>...])
# One CTest case that runs the whole GoogleTest program <target> under Wine (one Wine start per
# suite, not per case), in the build folder's Wine prefix, on an X server of its own (640x480
# unless XVFB says otherwise).
# The prefix has one Wine desktop, bound to the X server of the program that started it, so the
# Wine tests take turns (RESOURCE_LOCK) and each ends its Wine server (cmake/wine-run.sh).
function(add_wine_test name target)
  cmake_parse_arguments(PARSE_ARGV 2 wine "" "XVFB" "ARGS")
  if(NOT wine_XVFB)
    set(wine_XVFB 640x480)
  endif()
  add_test(NAME ${name} COMMAND ${target} ${wine_ARGS})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix;WINE_RUN_XVFB=${wine_XVFB}"
    RESOURCE_LOCK wine_desktop
    TIMEOUT 120)
endfunction()
