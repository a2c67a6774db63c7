// The tree that `cmake --install` puts under a scratch prefix (the install_tree setup test): its
// files, the programs run from it, the desktop entry, the manual pages and the icons.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "child_process.h"
#include "install_checks.h"
#include "lumora/app/qt/lumora_icon.h"
#include "xvfb.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

const std::string kTree = INSTALL_TREE;
constexpr const char* kMetainfo = "invalid.lumora.Lumora.metainfo.xml";
const int kIconSizes[] = {16, 32, 48, 64, 128, 256};
// Leaks of system libraries are not ours (sanitizer builds only read this).
const std::string kLsanOptions = "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS;

bool isExecutable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXOTH);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

TEST(InstallTree, HoldsTheProgramsUnderTheirOwnNamesAndTheirDesktopFiles) {
  std::vector<std::string> expected = {
      "bin/Lumora",
      "bin/lumora-camserver",
      "bin/lumora-tilegame",
      "bin/zoo",
      "share/applications/lumora.desktop",
      "share/doc/lumora/changelog.gz",
      "share/doc/lumora/copyright",
      "share/man/man1/Lumora.1.gz",
      "share/man/man1/lumora-camserver.1.gz",
      "share/man/man1/lumora-tilegame.1.gz",
      "share/man/man1/zoo.1.gz",
      "share/metainfo/" + std::string(kMetainfo),
  };
  for (int size : kIconSizes)
    expected.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                       "/apps/lumora.png");
  std::sort(expected.begin(), expected.end());
  // Exactly these: no camserver or tilegame under names other packages use, no build helpers,
  // test programs or libraries.
  EXPECT_EQ(filesUnder(kTree), expected);
  for (const auto& file : expected) {
    const bool program = file.rfind("bin/", 0) == 0;
    EXPECT_EQ(isExecutable(kTree + "/" + file), program) << file;
  }
}

TEST(InstallTree, ProgramsRunFromThePrefix) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // the start of standard output
  };
  const Case cases[] = {
      {"Lumora", {"--version"}, 0, "Lumora 1.0.0.1\n"},
      {"Lumora", {"--help"}, 0, "usage: Lumora [ADDRESS]\n"},
      // Without a display: the bot's message, status 1.
      {"zoo", {}, 1, "Fatal Error: MFC initialization failed\n"},
      {"lumora-camserver", {"--help"}, 0, "usage: "},
      {"lumora-tilegame", {"--help"}, 0, "usage: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kTree + "/bin/" + c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto result = run(argv, {"DISPLAY=", kLsanOptions});
    EXPECT_EQ(result.exitCode, c.exitCode) << c.program << "\n" << result.err;
    EXPECT_EQ(result.out.rfind(c.out, 0), 0u) << c.program << " printed:\n" << result.out;
  }
}

TEST(DesktopEntry, PassesTheValidator) {
  const auto result = run({DESKTOP_FILE_VALIDATE, kTree + "/share/applications/lumora.desktop"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out + result.err, "");
}

TEST(DesktopEntry, NamesTheInstalledViewerAndItsIcon) {
  const auto text = readFile(kTree + "/share/applications/lumora.desktop");
  ASSERT_TRUE(text.has_value());
  const auto keys = desktopEntryKeys(*text);
  auto value = [&](const std::string& key) {
    auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
  };
  EXPECT_EQ(value("Type"), "Application");
  EXPECT_EQ(value("Name"), "Lumora");
  EXPECT_EQ(value("Terminal"), "false");
  // Started from the menu with no argument, so it connects to the local camera server.
  EXPECT_EQ(value("Exec"), "Lumora");
  EXPECT_EQ(value("TryExec"), "Lumora");
  EXPECT_TRUE(isExecutable(kTree + "/bin/" + value("Exec")));
  const auto categories = split(value("Categories"), ';');
  EXPECT_NE(std::find(categories.begin(), categories.end(), "AudioVideo"), categories.end())
      << value("Categories");
  ASSERT_EQ(value("Icon"), "lumora");
  for (int size : kIconSizes) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_TRUE(std::filesystem::exists(kTree + "/share/icons/hicolor/" + folder + "/apps/" +
                                        value("Icon") + ".png"))
        << folder;
  }
}

// The menu's command, run from the prefix as the desktop runs it, shows the video of the camera
// server on this computer.
TEST(DesktopEntry, CommandConnectsToTheLocalCameraServer) {
  const auto keys = desktopEntryKeys(
      readFile(kTree + "/share/applications/lumora.desktop").value_or(std::string()));
  ASSERT_EQ(keys.count("Exec"), 1u);
  const auto command = split(keys.at("Exec"), ' ');
  ASSERT_EQ(command.size(), 1u) << keys.at("Exec");

  testsupport::XvfbDisplay xvfb;
  ASSERT_TRUE(xvfb.ok());
  testsupport::ChildProcess server({kTree + "/bin/lumora-camserver", "--no-files", "--rate", "10"},
                                   {kLsanOptions});
  ASSERT_TRUE(server.waitForOutput("listening on 9046\n", 10s)) << server.stderrText();
  testsupport::ChildProcess viewer({kTree + "/bin/" + command[0]},
                                   {xvfb.envEntry(), "QT_QPA_PLATFORM=xcb", kLsanOptions});
  EXPECT_TRUE(server.waitForOutput("viewer connected: 127.0.0.1:", 15s))
      << server.stdoutText() << viewer.stderrText();
  viewer.signal(SIGTERM);
  const auto status = viewer.waitFor(10s);
  ASSERT_TRUE(status.has_value()) << "the viewer did not end";
  EXPECT_EQ(testsupport::exitCode(*status), 0) << viewer.stderrText();
}

// What software centres read: valid AppStream data that names the installed menu entry, its
// icon and program.
TEST(Metainfo, PassesTheValidatorAndNamesTheMenuEntry) {
  const std::string path = kTree + "/share/metainfo/" + kMetainfo;
  const auto result = run({APPSTREAMCLI, "validate", "--no-net", "--explain", path});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  // Neither errors nor warnings; notes of the pedantic kind are not shown.
  EXPECT_EQ(result.out.find("\nE: "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("\nW: "), std::string::npos) << result.out;
  EXPECT_NE(result.out.rfind("E: ", 0), 0u) << result.out;
  EXPECT_NE(result.out.rfind("W: ", 0), 0u) << result.out;

  const auto text = readFile(path).value_or(std::string());
  auto element = [&](const std::string& name) {
    std::smatch match;
    const std::regex pattern("<" + name + "( [^>]*)?>([^<]*)</" + name + ">");
    return std::regex_search(text, match, pattern) ? match[2].str() : std::string();
  };
  EXPECT_EQ(element("launchable"), "lumora.desktop");
  EXPECT_TRUE(std::filesystem::exists(kTree + "/share/applications/" + element("launchable")));
  EXPECT_EQ(element("icon"), "lumora");
  EXPECT_EQ(element("binary"), "Lumora");
  EXPECT_TRUE(isExecutable(kTree + "/bin/" + element("binary")));
  EXPECT_EQ(element("name"), "Lumora");
  // The file is named for the component.
  EXPECT_EQ(element("id") + ".metainfo.xml", kMetainfo);
}

TEST(ManualPages, EveryInstalledProgramHasOne) {
  for (const auto& file : filesUnder(kTree + "/bin"))
    EXPECT_TRUE(std::filesystem::exists(kTree + "/share/man/man1/" + file + ".1.gz")) << file;
}

TEST(ManualPages, RenderWithoutAWarning) {
  const auto pages = filesUnder(kTree + "/share/man/man1");
  ASSERT_FALSE(pages.empty());
  for (const auto& page : pages) {
    const std::string name = page.substr(0, page.find(".1.gz"));
    // The pages hold the program's Traditional Chinese texts: read in a UTF-8 locale.
    const auto result = run({MAN_PROGRAM, "--warnings", "-l", kTree + "/share/man/man1/" + page},
                            {"MANWIDTH=80", "LC_ALL=C.UTF-8", "MANPAGER=cat", "PAGER=cat"});
    EXPECT_EQ(result.exitCode, 0) << page;
    EXPECT_EQ(result.err, "") << page;
    std::string heading = name + "(1)";
    std::transform(heading.begin(), heading.end(), heading.begin(), ::toupper);
    EXPECT_EQ(result.out.rfind(heading, 0), 0u) << page << ":\n" << result.out;
    EXPECT_NE(result.out.find("\nNAME\n       " + name + " "), std::string::npos) << page << ":\n"
                                                                                  << result.out;
  }
}

// The theme's icons are the windows' icon: the same pixels at the sizes the windows carry, the
// same picture at the larger ones.
TEST(Icons, AreTheWindowsIconAtEachThemeSize) {
  const QIcon windowIcon = lumora::makeLumoraIcon();
  const QImage reference =
      windowIcon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(reference.size(), QSize(48, 48));
  for (int size : kIconSizes) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const std::string path = kTree + "/share/icons/hicolor/" + folder + "/apps/lumora.png";
    const auto header = readPngHeader(path);
    ASSERT_TRUE(header.has_value()) << path << " is not a PNG";
    EXPECT_EQ(header->width, unsigned(size)) << path;
    EXPECT_EQ(header->height, unsigned(size)) << path;
    EXPECT_EQ(header->colourType, 6) << path << ": not RGB with alpha";

    const QImage icon = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(icon.size(), QSize(size, size)) << path;
    if (size <= 48) {
      const QImage drawn =
          windowIcon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
      EXPECT_TRUE(icon == drawn) << path << " differs from the window icon";
      continue;
    }
    const QImage scaled = icon.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double difference = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) {
        const QColor a = scaled.pixelColor(x, y), b = reference.pixelColor(x, y);
        difference += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                      std::abs(a.blue() - b.blue()) + std::abs(a.alpha() - b.alpha());
      }
    // Mean difference per channel, out of 255: edges blur a little when scaled.
    EXPECT_LT(difference / (48 * 48 * 4), 6.0) << path;
  }
}

}  // namespace
}  // namespace lumora::testing
