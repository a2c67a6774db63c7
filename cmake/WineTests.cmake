# add_wine_test(<name> <target> [XVFB <W>x<H>] [ARGS <arguments>...])
# One CTest case that runs the whole GoogleTest program <target> under Wine (one Wine start per
# suite, not per case), in the build folder's Wine prefix; with XVFB on an X server of its own.
# Tests with a screen share the prefix's one desktop, so they take turns (RESOURCE_LOCK).
function(add_wine_test name target)
  cmake_parse_arguments(PARSE_ARGV 2 wine "" "XVFB" "ARGS")
  add_test(NAME ${name} COMMAND ${target} ${wine_ARGS})
  set(environment "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix")
  if(wine_XVFB)
    list(APPEND environment "WINE_RUN_XVFB=${wine_XVFB}")
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_desktop)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 120)
endfunction()
