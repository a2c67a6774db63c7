// The portal's restore token file: where it lives, what reads as a token, and that a write
// either replaces the file whole or leaves the old one.
#include "zoo/platform/portal/token_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace zoo {
namespace {

namespace fs = std::filesystem;

// Fixture that gives each test its own empty folder under the test temp dir and removes it
// afterwards. Its helpers write and read files directly, so tests can plant content writeToken
// would refuse and see the exact bytes it wrote.
class TokenFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random suffix keeps runs that share the temp dir from using one folder.
    root_ =
        fs::path(::testing::TempDir()) / ("token-file-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void writeRaw(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string readRaw(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
};

// An absolute state home wins. A null, empty or relative one falls back to the home folder's
// .local/state, and with no absolute folder at all the path is empty.
TEST(TokenFilePath, StateHomeFirstThenTheHomeFolderRelativeStateHomeIgnored) {
  EXPECT_EQ(tokenFilePath("/s", "/h"), "/s/zoo/portal-token");
  EXPECT_EQ(tokenFilePath(nullptr, "/h"), "/h/.local/state/zoo/portal-token");
  EXPECT_EQ(tokenFilePath("", "/h"), "/h/.local/state/zoo/portal-token");
  EXPECT_EQ(tokenFilePath("relative/state", "/h"), "/h/.local/state/zoo/portal-token");
  EXPECT_EQ(tokenFilePath(nullptr, nullptr), "");
  EXPECT_EQ(tokenFilePath("rel", "also-rel"), "");
}

TEST_F(TokenFile, AWrittenTokenReadsBackAndTheFoldersAreMadePrivate) {
  fs::path path = root_ / "state" / "zoo" / "portal-token";
  std::string error;
  // The state and zoo folders do not exist yet, so writeToken has to create them.
  ASSERT_TRUE(writeToken(path.string(), "4c1a7e2f-91d0-4b7a-a0d4-6e2f0c9b1d33", error)) << error;
  EXPECT_EQ(readToken(path.string()), "4c1a7e2f-91d0-4b7a-a0d4-6e2f0c9b1d33");
  // The file holds the token plus a line end, which readToken drops.
  EXPECT_EQ(readRaw(path), "4c1a7e2f-91d0-4b7a-a0d4-6e2f0c9b1d33\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Only the owner may read and write the file, and only the owner may enter its folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(path.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Nothing but the token file is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(TokenFile, ANewTokenReplacesTheOld) {
  fs::path path = root_ / "portal-token";
  std::string error;
  ASSERT_TRUE(writeToken(path.string(), "first", error)) << error;
  // The second write replaces the existing file rather than failing or appending.
  ASSERT_TRUE(writeToken(path.string(), "second", error)) << error;
  EXPECT_EQ(readToken(path.string()), "second");
}

TEST_F(TokenFile, AFailedWriteSaysWhyAndLeavesTheOldFileWhole) {
  fs::path path = root_ / "portal-token";
  writeRaw(path, "old-token\n");
  std::string error;
  // A token with a space is rejected with a message containing malformed, and the existing file
  // stays unchanged.
  EXPECT_FALSE(writeToken(path.string(), "has space", error));
  EXPECT_NE(error.find("malformed"), std::string::npos) << error;
  EXPECT_EQ(readRaw(path), "old-token\n");

  // A folder that cannot be made: a file stands where it would go.
  writeRaw(root_ / "blocked", "a file\n");
  error.clear();
  // root_/blocked is a regular file, so the zoo folder under it cannot be created.
  EXPECT_FALSE(writeToken((root_ / "blocked" / "zoo" / "portal-token").string(), "t", error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

  // The token file's name taken by a folder: the rename fails, the temporary file goes.
  fs::create_directories(root_ / "taken" / "portal-token" / "inside");
  error.clear();
  // A non-empty folder at the token's own path makes the final rename fail after the temporary
  // file was written.
  EXPECT_FALSE(writeToken((root_ / "taken" / "portal-token").string(), "t", error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  // The taken folder holds only the portal-token folder, so the temporary file was removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "taken"), fs::directory_iterator()), 1);

  error.clear();
  // An empty path fails with some message instead of writing anywhere.
  EXPECT_FALSE(writeToken("", "t", error));
  EXPECT_FALSE(error.empty());
}

TEST_F(TokenFile, WhatIsNoTokenReadsAsNone) {
  fs::path path = root_ / "portal-token";
  // A missing file and an empty path both read as no token rather than as an error.
  EXPECT_EQ(readToken(path.string()), std::nullopt) << "missing file";
  EXPECT_EQ(readToken(""), std::nullopt);
  // Each of these is rejected: nothing, a bare line end, whitespace inside, a second line, 257
  // characters, a NUL byte, and bytes outside ASCII.
  const std::string notTokens[] = {"",
                                   "\n",
                                   "two words\n",
                                   "tab\there\n",
                                   "two\nlines\n",
                                   std::string(257, 'a'),
                                   std::string("nul\0byte", 8),
                                   "caf\xc3\xa9\n"};
  for (const std::string& text : notTokens) {
    writeRaw(path, text);
    EXPECT_EQ(readToken(path.string()), std::nullopt) << "'" << text << "'";
  }
  // 256 characters is the longest accepted length, and the trailing line end is optional.
  writeRaw(path, std::string(256, 'a'));
  EXPECT_EQ(readToken(path.string()), std::string(256, 'a')) << "no line end, longest token";
  fs::remove(path);
  // A folder standing at the path also reads as no token.
  fs::create_directories(path);
  EXPECT_EQ(readToken(path.string()), std::nullopt) << "a folder";
}

}  // namespace
}  // namespace zoo
