# Install layout of the programs: the usual GNU folders under the prefix.
include(GNUInstallDirs)

# Installs the program of TARGET into the binary folder as NAME: the build tree keeps the
# target's own name, the installed tree a name of its own. install(TARGETS) cannot rename, so the
# file is copied as a program and stripped here when the install asks for stripping.
function(lumora_install_program_as target name)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${name})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\"
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")
    endif()")
endfunction()
