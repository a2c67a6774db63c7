# The Debian package of everything the install rules put in place (scripts/package.sh).
# Its run-time dependencies are computed from the installed binaries by dpkg-shlibdeps.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumora and zoo developers")
set(CPACK_PACKAGE_CONTACT "Lumora and zoo developers <maintainers@lumora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network video viewer Lumora and the tile game bot zoo")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumora shows the live video of a camera server 1:1 in a small always-on-top
window, saves snapshots as 24-bit BMP files and sends files to the server.
zoo finds an 8 x 8 tile-matching game on the X screen, reads its board from
screen pixels and plays it with the mouse.

Also installed: lumora-camserver, a camera server that streams a test
picture, and lumora-tilegame, a tile game that zoo can play.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no binary links to and the programs still want: a font with the Traditional Chinese
# texts, Qt's own translations of its dialogs' texts, and Qt's Wayland platform for a Wayland
# session without Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-arphic-uming, qt6-translations-l10n, qt6-wayland")
include(CPack)
