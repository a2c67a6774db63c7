// The installer run silently (/S) in the test's own Wine prefix, as an administrator runs it:
// the files, the Start-menu shortcuts read from their .lnk files, the entry in the installed
// programs as the system reads it, an install over an earlier one, and the uninstaller run from
// that entry, which takes what the installer made and leaves what the user made.
//
// Wine allowances: WineIsAnAdministrator: Wine's user holds the administrators' group, so the
// install for all users runs here, and the refusal of one to a user without the rights cannot
// be seen; WineRunsTheUninstallerCopy: as on Windows, the uninstaller goes on in a copy of
// itself in the temporary folder, so the test waits for the whole process tree (a job object).
#include <gtest/gtest.h>

#include <fstream>

#include "installer_support.h"
#include "linux_camserver.h"
#include "lumora_app.h"
#include "shell_link.h"

namespace lumora::testing {
namespace {

std::optional<ShellLink> readLink(const std::wstring& path, std::string& error) {
  const auto bytes = readWholeFile(path);
  if (bytes.empty()) {
    error = "no file " + utf8(path);
    return std::nullopt;
  }
  return parseShellLink(bytes, error);
}

std::uintmax_t sizeOf(const std::wstring& path) {
  return readWholeFile(path).size();
}

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override { removeEveryInstall(); }
  void TearDown() override { removeEveryInstall(extraFolders); }

  // Nothing of an install is left in `mode`'s places but what `kept` names in its folder.
  void expectNothingOfItsOwn(const InstallMode& mode, const std::wstring& folder,
                             const std::vector<std::wstring>& kept = {}) {
    EXPECT_FALSE(entryExists(mode.root)) << "the uninstall entry is left";
    EXPECT_EQ(entriesOf(folder), kept) << "in " << utf8(folder);
    if (kept.empty()) {
      EXPECT_FALSE(exists(folder)) << "the install folder is left";
    }
    EXPECT_FALSE(exists(mode.menu)) << "the Start-menu folder is left";
  }

  std::vector<std::wstring> extraFolders;
};

class SilentInstall : public InstallerTest,
                      public ::testing::WithParamInterface<InstallMode (*)()> {};

TEST_P(SilentInstall, PutsTheFilesShortcutsAndEntryOfItsModeAndTheUninstallerTakesThem) {
  const InstallMode mode = GetParam()();
  const InstallMode other = mode.allUsers ? currentUserMode() : allUsersMode();
  ASSERT_EQ(runSetup(mode.allUsers ? L"/S /AllUsers" : L"/S"), 0u);

  std::vector<std::wstring> expected = kInstalledFiles;
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(entriesOf(mode.folder), expected) << "in " << utf8(mode.folder);
  for (const std::wstring& name : kInstalledFiles) {
    if (name == L"uninstall.exe") continue;
    EXPECT_TRUE(sameFile(mode.folder + L"\\" + name, builtFile(name)))
        << utf8(name) << " is not the build's";
  }
  const auto uninstaller = readWholeFile(mode.folder + L"\\uninstall.exe");
  ASSERT_GT(uninstaller.size(), 2u);
  EXPECT_EQ(std::string(uninstaller.begin(), uninstaller.begin() + 2), "MZ");
  EXPECT_FALSE(exists(other.folder)) << "the other mode's folder was made";
  EXPECT_FALSE(exists(other.menu)) << "the other mode's Start-menu folder was made";
  EXPECT_FALSE(entryExists(other.root)) << "the other mode's uninstall entry was made";

  EXPECT_EQ(entriesOf(mode.menu), (std::vector<std::wstring>{L"Lumora.lnk", L"zoo.lnk"}));
  std::string error;
  const auto lumora = readLink(mode.menu + L"\\Lumora.lnk", error);
  ASSERT_TRUE(lumora) << error;
  const std::wstring lumoraExe = mode.folder + L"\\Lumora.exe";
  EXPECT_EQ(lower(lumora->target), lower(lumoraExe));
  EXPECT_EQ(lumora->arguments, L"") << "Lumora connects to 127.0.0.1 without an address";
  EXPECT_EQ(lower(lumora->workingDirectory), lower(mode.documents));
  EXPECT_EQ(lower(lumora->iconLocation), lower(lumoraExe));
  EXPECT_EQ(lumora->iconIndex, 0);
  EXPECT_EQ(lumora->showCommand, DWORD(SW_SHOWNORMAL));
  HICON large = nullptr;
  EXPECT_EQ(ExtractIconExW(lumora->iconLocation.c_str(), lumora->iconIndex, &large, nullptr, 1), 1u)
      << "no icon in " << utf8(lumora->iconLocation);
  if (large) DestroyIcon(large);

  const auto zoo = readLink(mode.menu + L"\\zoo.lnk", error);
  ASSERT_TRUE(zoo) << error;
  const std::wstring cmd = knownFolder(FOLDERID_System) + L"\\cmd.exe";
  EXPECT_EQ(lower(zoo->target), lower(cmd)) << "zoo does not run in a console of cmd";
  EXPECT_EQ(zoo->arguments,
            L"/k \"title zoo & echo " + kZooStopLine + L" & \"" + mode.folder + L"\\zoo.exe\"\"");
  EXPECT_EQ(lower(zoo->workingDirectory), lower(mode.folder));
  EXPECT_NE(zoo->description.find(kZooStopLine), std::wstring::npos);
  EXPECT_EQ(lower(zoo->iconLocation), lower(cmd));

  const HKEY root = mode.root;
  EXPECT_EQ(entryString(root, L"DisplayName"), L"Lumora");
  EXPECT_EQ(entryString(root, L"DisplayVersion"), L"1.0.0.1");
  EXPECT_EQ(entryString(root, L"Publisher"), L"Lumora and zoo developers");
  EXPECT_EQ(entryString(root, L"DisplayIcon"), lumoraExe + L",0");
  EXPECT_EQ(entryString(root, L"InstallLocation"), mode.folder);
  const std::wstring uninstall = L"\"" + mode.folder + L"\\uninstall.exe\"";
  EXPECT_EQ(entryString(root, L"UninstallString"), uninstall);
  EXPECT_EQ(entryString(root, L"QuietUninstallString"), uninstall + L" /S");
  std::uintmax_t bytes = 0;
  for (const std::wstring& name : kInstalledFiles) bytes += sizeOf(mode.folder + L"\\" + name);
  EXPECT_EQ(entryDword(root, L"EstimatedSize"), DWORD((bytes + 1023) / 1024));

  ASSERT_EQ(runQuietUninstall(root), 0u);
  expectNothingOfItsOwn(mode, mode.folder);
  EXPECT_TRUE(exists(parentOf(mode.folder))) << "the folder above the install folder went";
  EXPECT_TRUE(exists(parentOf(mode.menu))) << "the Start menu's programs folder went";
}

INSTANTIATE_TEST_SUITE_P(Modes, SilentInstall, ::testing::Values(&currentUserMode, &allUsersMode),
                         [](const auto& info) { return std::string(info.param().name); });

TEST_F(InstallerTest, SecondInstallReplacesTheFirstInItsFolder) {
  const InstallMode mode = currentUserMode();
  const std::wstring folder = knownFolder(FOLDERID_LocalAppData) + L"\\Camera Tools\\Lumora";
  extraFolders.push_back(parentOf(folder));
  ASSERT_EQ(runSetup(L"/S /D=" + folder), 0u);
  ASSERT_TRUE(exists(folder + L"\\Lumora.exe"));
  // An older copy: a program of other bytes, a file gone, and a snapshot of the user's.
  ASSERT_TRUE(writeWholeFile(folder + L"\\Lumora.exe", {'o', 'l', 'd'}));
  ASSERT_TRUE(DeleteFileW((folder + L"\\README.txt").c_str()));
  const std::vector<std::uint8_t> snapshot = {'B', 'M', 1, 2, 3};
  ASSERT_TRUE(writeWholeFile(folder + L"\\127.0.0.1.bmp", snapshot));

  ASSERT_EQ(runSetup(L"/S"), 0u);
  EXPECT_TRUE(sameFile(folder + L"\\Lumora.exe", builtFile(L"Lumora.exe")));
  EXPECT_TRUE(sameFile(folder + L"\\README.txt", builtFile(L"README.txt")));
  EXPECT_EQ(readWholeFile(folder + L"\\127.0.0.1.bmp"), snapshot);
  EXPECT_FALSE(exists(mode.folder)) << "the second install went to the default folder";
  EXPECT_EQ(entryString(mode.root, L"InstallLocation"), folder);
  EXPECT_EQ(entriesOf(mode.menu), (std::vector<std::wstring>{L"Lumora.lnk", L"zoo.lnk"}));
  std::string error;
  const auto lumora = readLink(mode.menu + L"\\Lumora.lnk", error);
  ASSERT_TRUE(lumora) << error;
  EXPECT_EQ(lower(lumora->target), lower(folder + L"\\Lumora.exe"));

  ASSERT_EQ(runQuietUninstall(mode.root), 0u);
  expectNothingOfItsOwn(mode, folder, {L"127.0.0.1.bmp"});
}

TEST_F(InstallerTest, UninstallTakesItsOwnAndLeavesTheUsersFilesAndNeighbours) {
  const InstallMode mode = currentUserMode();
  ASSERT_EQ(runSetup(L"/S"), 0u);
  // The user's: a snapshot and a recording in the install folder, a program beside it, a
  // shortcut of their own in the Start-menu folder and one beside that folder.
  const std::vector<std::uint8_t> bytes = {'u', 's', 'e', 'r'};
  const std::wstring neighbour = parentOf(mode.folder) + L"\\Other";
  extraFolders.push_back(neighbour);
  ASSERT_TRUE(CreateDirectoryW(neighbour.c_str(), nullptr));
  const std::wstring ownLink = parentOf(mode.menu) + L"\\Camera.lnk";
  for (const std::wstring& path :
       {mode.folder + L"\\127.0.0.1.bmp", mode.folder + L"\\recording.avi",
        neighbour + L"\\Other.exe", mode.menu + L"\\My camera.lnk", ownLink})
    ASSERT_TRUE(writeWholeFile(path, bytes)) << utf8(path);

  ASSERT_EQ(runQuietUninstall(mode.root), 0u);
  EXPECT_FALSE(entryExists(mode.root));
  EXPECT_EQ(entriesOf(mode.folder),
            (std::vector<std::wstring>{L"127.0.0.1.bmp", L"recording.avi"}));
  EXPECT_EQ(readWholeFile(mode.folder + L"\\127.0.0.1.bmp"), bytes);
  EXPECT_EQ(entriesOf(mode.menu), (std::vector<std::wstring>{L"My camera.lnk"}));
  EXPECT_EQ(readWholeFile(neighbour + L"\\Other.exe"), bytes);
  EXPECT_EQ(readWholeFile(ownLink), bytes);
  DeleteFileW(ownLink.c_str());
}

}  // namespace
}  // namespace lumora::testing
