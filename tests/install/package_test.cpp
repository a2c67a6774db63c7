// The Debian package that CPack makes of the install tree (the package setup test): its control
// fields, its files, and its programs run from an unpacked root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "install_checks.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPackageDir = PACKAGE_DIR;
const std::string kLsanOptions = "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS;

struct Package : ::testing::Test {
  static std::string deb_;
  static std::string root_;

  static void SetUpTestSuite() {
    for (const auto& file : filesUnder(kPackageDir))
      if (file.find('/') == std::string::npos && file.ends_with(".deb"))
        deb_ = kPackageDir + "/" + file;
    char pattern[] = "/tmp/lumora-package-XXXXXX";
    if (!deb_.empty() && ::mkdtemp(pattern)) {
      root_ = pattern;
      if (run({DPKG_DEB, "-x", deb_, root_}).exitCode != 0) root_.clear();
    }
  }
  static void TearDownTestSuite() {
    std::error_code error;
    if (!root_.empty()) fs::remove_all(root_, error);
  }
  void SetUp() override {
    ASSERT_FALSE(deb_.empty()) << "no package in " << kPackageDir;
    ASSERT_FALSE(root_.empty()) << "dpkg-deb -x " << deb_ << " failed";
  }
  static std::string field(const std::string& name) {
    auto text = run({DPKG_DEB, "--field", deb_, name}).out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
};
std::string Package::deb_;
std::string Package::root_;

TEST_F(Package, IsLumoraOfVersion1001) {
  EXPECT_EQ(fs::path(deb_).filename(), "lumora_1.0.0.1_" + field("Architecture") + ".deb");
  EXPECT_EQ(field("Package"), "lumora");
  EXPECT_EQ(field("Version"), "1.0.0.1");
  EXPECT_EQ(field("Section"), "video");
  EXPECT_FALSE(field("Maintainer").empty());
  EXPECT_FALSE(field("Description").empty());
}

// dpkg-shlibdeps found the libraries the programs link, each with the lowest version of its
// package that has the symbols used.
TEST_F(Package, DependsOnThePackagesOfTheLinkedLibraries) {
  std::vector<std::string> depends;
  std::istringstream list(field("Depends"));
  for (std::string entry; std::getline(list, entry, ',');) {
    entry.erase(0, entry.find_first_not_of(' '));
    depends.push_back(entry);
  }
  auto find = [&](const std::string& prefix) {
    return std::find_if(depends.begin(), depends.end(),
                        [&](const std::string& d) { return d.rfind(prefix, 0) == 0; });
  };
  const char* libraries[] = {
      "libc6 (>= ",          "libstdc++6 (>= ", "libqt6core6 (>= ", "libqt6gui6 (>= ",
      "libqt6widgets6 (>= ", "libavcodec",      "libavformat",      "libavutil",
      "libswscale",          "libx11-6",        "libxext6",         "libxtst6"};
  for (const char* library : libraries)
    EXPECT_NE(find(library), depends.end()) << library << " missing in " << field("Depends");
}

// What no binary links to and a Wayland session without Xwayland needs: Qt's Wayland platform.
TEST_F(Package, RecommendsQtsWaylandPlatform) {
  std::istringstream list(field("Recommends"));
  bool found = false;
  for (std::string entry; std::getline(list, entry, ',');) {
    entry.erase(0, entry.find_first_not_of(' '));
    found = found || entry == "qt6-wayland";
  }
  EXPECT_TRUE(found) << field("Recommends");
}

TEST_F(Package, HoldsTheInstallTreeUnderUsr) {
  EXPECT_EQ(filesUnder(root_ + "/usr"), filesUnder(INSTALL_TREE));
  for (const auto& entry : fs::directory_iterator(root_))
    EXPECT_EQ(entry.path().filename(), "usr") << "outside /usr: " << entry.path();
}

// Stripped: the section names of symbols and debug information are gone with them.
TEST_F(Package, ProgramsCarryNoDebugInformation) {
  const auto programs = filesUnder(root_ + "/usr/bin");
  ASSERT_EQ(programs.size(), 4u);
  for (const auto& program : programs) {
    const auto bytes = readFile(root_ + "/usr/bin/" + program).value_or(std::string());
    ASSERT_EQ(bytes.rfind("\x7f"
                          "ELF",
                          0),
              0u)
        << program;
    EXPECT_EQ(bytes.find(std::string(".debug_info\0", 12)), std::string::npos) << program;
    EXPECT_EQ(bytes.find(std::string(".symtab\0", 8)), std::string::npos) << program;
  }
}

// Debian's own checks of a package: nothing they call an error (a missing copyright file or
// change log, files in the wrong place, a broken control file).
TEST_F(Package, PassesLintianWithoutErrors) {
  // A quarter of a minute alone, minutes on a busy machine.
  const auto result = run({LINTIAN, "--tag-display-limit", "0", deb_}, {}, std::chrono::minutes(4));
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

TEST_F(Package, HoldsItsCopyrightAndChangeLogWhereDebianKeepsThem) {
  const std::string doc = root_ + "/usr/share/doc/lumora/";
  const auto copyright = readFile(doc + "copyright").value_or(std::string());
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u)
      << copyright;
  // The log is compressed; its first line names the package and the version of this package.
  const auto log = readFile(doc + "changelog.gz").value_or(std::string());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.substr(0, 2), "\x1f\x8b") << "not gzip";
  EXPECT_EQ(run({"/bin/sh", "-c", "gzip -dc '" + doc + "changelog.gz' | head -n1"}).out,
            "lumora (" + field("Version") + ") unstable; urgency=medium\n");
}

TEST_F(Package, UnpackedProgramsRun) {
  const auto version = run({root_ + "/usr/bin/Lumora", "--version"}, {kLsanOptions});
  EXPECT_EQ(version.exitCode, 0) << version.err;
  EXPECT_EQ(version.out, "Lumora 1.0.0.1\n");

  const auto bot = run({root_ + "/usr/bin/zoo"}, {"DISPLAY=", "WAYLAND_DISPLAY=", kLsanOptions});
  EXPECT_EQ(bot.exitCode, 1) << bot.err;
  EXPECT_EQ(bot.out, "Fatal Error: MFC initialization failed\n");
  EXPECT_NE(bot.err.find("zoo: "), std::string::npos) << bot.err;
}

}  // namespace
}  // namespace lumora::testing
