# add_wine_test(<name> <target> [XVFB <W>x<H>] [ARGS <arguments>...] [ENVIRONMENT <VAR=value>...]
#               [LOCKS <resource>...] [TIMEOUT <seconds>] [PREFIX <fixture>])
# The one way a suite of the Windows build becomes a test: one CTest case that runs the whole
# GoogleTest program <target> under Wine (one Wine start per suite, not per case), on an X server
# of its own (640x480 unless XVFB says otherwise), for TIMEOUT seconds (120 unless told).
# ENVIRONMENT adds variables (a locale, say); LOCKS adds resources the suite takes in turns with
# others (lumora_fixed_ports for the viewer's fixed ports 9046 and 8850).
# Without PREFIX the suite runs in the build folder's Wine prefix. That prefix has one Wine
# desktop, bound to the X server of the program that started it, so such suites take turns
# (RESOURCE_LOCK wine_desktop) and each ends its Wine server (cmake/wine-run.sh).
# PREFIX names a prefix of the suite's own, made fresh before its suites and removed after them
# (the CTest fixture <fixture>, made by the first add_wine_test that names it): for suites that
# change the prefix, such as installs. Its suites take turns with each other only.
#
# Where this machine gives a process a network of its own (unshare -n), as scripts/test.sh's run
# does, a suite of the build folder's prefix runs instead in a copy of that prefix and a network
# of its own (cmake/wine-run.sh), and takes no turns; a PREFIX suite takes turns with the suites
# of its prefix only. Such suites run side by side. LUMORA_WINE_PRIVATE_RUNS=OFF makes them
# take turns in the one prefix as before.
if(NOT DEFINED LUMORA_WINE_PRIVATE_RUNS)
  execute_process(COMMAND unshare -n true RESULT_VARIABLE wine_no_private_network
                  OUTPUT_QUIET ERROR_QUIET)
  if(wine_no_private_network EQUAL 0)
    set(private ON)
  else()
    set(private OFF)
  endif()
  set(LUMORA_WINE_PRIVATE_RUNS ${private} CACHE BOOL
      "Wine suites in prefix copies and networks of their own, side by side")
endif()

function(add_wine_test name target)
  cmake_parse_arguments(PARSE_ARGV 2 wine "" "XVFB;TIMEOUT;PREFIX" "ARGS;ENVIRONMENT;LOCKS")
  if(NOT wine_XVFB)
    set(wine_XVFB 640x480)
  endif()
  if(NOT wine_TIMEOUT)
    set(wine_TIMEOUT 120)
  endif()
  if(wine_PREFIX)
    set(prefix ${CMAKE_BINARY_DIR}/${wine_PREFIX})
    set(lock ${wine_PREFIX})
    if(NOT TEST ${wine_PREFIX})
      set(fresh_prefix ${PROJECT_SOURCE_DIR}/cmake/wine-fresh-prefix.sh)
      add_test(NAME ${wine_PREFIX} COMMAND ${fresh_prefix} ${prefix})
      add_test(NAME ${wine_PREFIX}_removed COMMAND ${fresh_prefix} --remove ${prefix})
      # The prefix is made with the suites' environment (its locale, say).
      set(environment WINEPREFIX=${prefix} ${wine_ENVIRONMENT})
      set_tests_properties(${wine_PREFIX} PROPERTIES FIXTURES_SETUP ${wine_PREFIX}
        ENVIRONMENT "${environment}" RESOURCE_LOCK ${lock} TIMEOUT 120)
      set_tests_properties(${wine_PREFIX}_removed PROPERTIES FIXTURES_CLEANUP ${wine_PREFIX}
        RESOURCE_LOCK ${lock})
    endif()
  else()
    set(prefix ${CMAKE_BINARY_DIR}/wine-prefix)
    set(lock wine_desktop)
  endif()
  add_test(NAME ${name} COMMAND ${target} ${wine_ARGS})
  set(environment WINEPREFIX=${prefix} WINE_RUN_XVFB=${wine_XVFB} ${wine_ENVIRONMENT})
  set(locks ${lock} ${wine_LOCKS})
  if(LUMORA_WINE_PRIVATE_RUNS)
    list(APPEND environment WINE_RUN_PRIVATE_NETWORK=1)
    if(wine_PREFIX)
      set(locks ${lock})
    else()
      list(APPEND environment WINE_RUN_OWN_PREFIX=1)
      set(locks "")
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${wine_TIMEOUT})
  if(locks)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
  if(wine_PREFIX)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${wine_PREFIX})
  endif()
endfunction()
