# The platform sets, chosen here and nowhere else: for each target system, the components built
# on it, each with the folders of its platform set (below the component's folder), and the
# folders of the tests, benchmarks and fuzz targets. A platform is added as rows and folders;
# no CMakeLists chooses again. A folder named here without a CMakeLists.txt fails the configure.
include(${CMAKE_CURRENT_LIST_DIR}/PlatformFolders.cmake)

#            system   component        its platform set
platform_set(Linux    libs/bmp_file)
platform_set(Linux    zoo              platform/x11 platform/portal platform/linux)
platform_set(Linux    tools/tilegame   x11)
platform_set(Linux    lumora           platform/posix platform/turbojpeg platform/ffmpeg
                                       platform/linux app/qt)
platform_set(Linux    tools/camserver)
platform_set(Linux    packaging        linux)

platform_set(Windows  libs/bmp_file)
platform_set(Windows  zoo              platform/win32)
platform_set(Windows  tools/tilegame   win32)
platform_set(Windows  lumora           platform/win32 app/win32)
platform_set(Windows  packaging        windows)

# The tests, benchmarks and fuzz targets, one folder a line, in the order they are added.
test_folders(Linux
  tests/support
  tests/zoo
  tests/tilegame
  tests/lumora
  tests/wayland
  tests/camserver
  tests/codec
  tests/transfer
  tests/jpeg_slices
  bench/zoo
  bench/tilegame
  bench/lumora
  bench/transfer
  bench/latency
  fuzz
  tests/hostile
  tests/install
  tests/recording)

test_folders(Windows
  tests/support
  tests/zoo
  tests/tilegame
  bench/zoo
  tests/lumora
  bench/lumora_win32
  tests/windows_installer
  tests/recording)
