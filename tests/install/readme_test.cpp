// The README's pictures: every image it shows is a small PNG in the repository, shown before
// the first section, below the two commands that open it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "install_checks.h"

namespace lumora::testing {
namespace {

const std::string kSource = SOURCE_DIR;
constexpr std::uintmax_t kMaxPictureBytes = 100 * 1024;

struct Link {
  std::string target;
  std::size_t at;
};

// Markdown images, ![text](target), and HTML ones, <img src="target">.
std::vector<Link> imageLinks(const std::string& text) {
  std::vector<Link> links;
  const std::regex image(R"re(!\[[^\]]*\]\(([^)\s]+)\)|<img\s[^>]*src="([^"]+)")re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), image);
       it != std::sregex_iterator(); ++it) {
    const auto& match = *it;
    links.push_back(
        {match[1].matched ? match[1].str() : match[2].str(), std::size_t(match.position(0))});
  }
  return links;
}

TEST(ReadmeLinks, FindsBothKindsOfImage) {
  const auto links =
      imageLinks("a ![x](docs/a.png) b <img src=\"docs/b.png\" width=\"10\"> [c](d)");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].target, "docs/a.png");
  EXPECT_EQ(links[1].target, "docs/b.png");
}

TEST(Readme, PicturesAreSmallPngsOfTheRepository) {
  const auto text = readFile(kSource + "/README.md");
  ASSERT_TRUE(text.has_value());
  const auto links = imageLinks(*text);
  // Lumora's window and zoo playing the tile game.
  ASSERT_GE(links.size(), 2u);
  for (const auto& link : links) {
    const std::string path = kSource + "/" + link.target;
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << link.target << " does not exist";
    EXPECT_TRUE(readPngHeader(path).has_value()) << link.target << " is not a PNG";
    EXPECT_LT(std::filesystem::file_size(path), kMaxPictureBytes) << link.target;
  }
}

TEST(Readme, OpensWithTheTwoCommandsThenThePictures) {
  const auto text = readFile(kSource + "/README.md").value_or(std::string());
  const auto demo = text.find("\n    scripts/demo.sh\n");
  const auto tests = text.find("\n    scripts/test.sh\n");
  const auto firstSection = text.find("\n## ");
  ASSERT_NE(demo, std::string::npos);
  ASSERT_NE(tests, std::string::npos);
  EXPECT_LT(demo, tests);
  // Nothing but the title and its sentences before the demo command.
  EXPECT_EQ(text.substr(0, demo).find("\n    "), std::string::npos);
  for (const auto& link : imageLinks(text)) {
    EXPECT_GT(link.at, tests) << link.target;
    EXPECT_LT(link.at, firstSection) << link.target << " is not near the top";
  }
}

}  // namespace
}  // namespace lumora::testing
