// The README and the installed manual pages against the programs they describe: the codecs that
// camserver's --help offers, and the labels of Lumora's window and menu as the screen shows them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <atomic>
#include <regex>

#include "install_checks.h"
#include "lumora/app/qt/lumora_dlg.h"

namespace lumora::testing {
namespace {

const std::string kTree = INSTALL_TREE;
const std::string kSource = SOURCE_DIR;

// Runs of spaces and line ends become one space, and the hyphens and breaks that the manual
// reader puts into long lines are undone, so that phrases can be looked up.
std::string flattened(const std::string& text) {
  std::string out;
  bool space = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\n' || c == '\t') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  // "sec‐\n ond": the manual reader's hyphen (U+2010) at a line end.
  return std::regex_replace(out, std::regex("\xE2\x80\x90 "), "");
}

std::string renderedManual(const std::string& name) {
  const auto result = run({MAN_PROGRAM, "-l", kTree + "/share/man/man1/" + name + ".1.gz"},
                          {"MANWIDTH=80", "LC_ALL=C.UTF-8", "MANPAGER=cat", "PAGER=cat"});
  EXPECT_EQ(result.exitCode, 0) << name;
  return flattened(result.out);
}

// The codec names of camserver's --help: the line of --codec, "a, b, ... or c".
std::vector<std::string> camserverCodecs() {
  const auto help = run({kTree + "/bin/lumora-camserver", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  std::smatch line;
  if (!std::regex_search(help.out, line, std::regex("--codec NAME +([^\n]*)"))) return {};
  std::vector<std::string> names;
  const std::string list = line[1];
  const std::regex word("[a-z0-9]+");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), word); it != std::sregex_iterator();
       ++it)
    if (it->str() != "default" && it->str() != "or") names.push_back(it->str());
  return names;
}

TEST(Docs, NameEveryCodecThatCamserverOffers) {
  const auto codecs = camserverCodecs();
  // mjpeg, h264, mpeg4, cinepak, msvideo1 and raw at the time of writing.
  ASSERT_GE(codecs.size(), 6u);
  const std::string manual = renderedManual("lumora-camserver");
  const std::string readme = readFile(kSource + "/README.md").value_or(std::string());
  const auto bullet = readme.find("- **camserver**");
  ASSERT_NE(bullet, std::string::npos);
  const std::string readmeCamserver =
      flattened(readme.substr(bullet, readme.find("\n- ", bullet + 1) - bullet));
  for (const auto& codec : codecs) {
    const std::regex asWord("(^|[^a-z0-9])" + codec + "([^a-z0-9]|$)");
    EXPECT_TRUE(std::regex_search(manual, asWord)) << "lumora-camserver(1) lacks " << codec;
    EXPECT_TRUE(std::regex_search(readmeCamserver, asWord))
        << "the README's camserver lacks " << codec << ":\n"
        << readmeCamserver;
  }
}

// A label as Qt draws it: "&S" shows as an underlined S, "&&" as one "&".
std::string shownLabel(const QString& text) {
  std::string out;
  const std::string raw = text.toStdString();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '&' && i + 1 < raw.size()) ++i;
    out += raw[i];
  }
  return out;
}

TEST(Docs, LumoraManualWritesEveryLabelAsTheWindowShowsIt) {
  std::atomic<bool> snapshotRequested{false};
  lumora::CLumoraDlg window(snapshotRequested, nullptr);
  window.OnInitDialog();
  std::vector<std::string> labels;
  for (auto* button : window.findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
    if (!button->isHidden()) labels.push_back(shownLabel(button->text()));
  ASSERT_NE(window.systemMenu(), nullptr);
  for (QAction* item : window.systemMenu()->actions())
    if (!item->isSeparator()) labels.push_back(shownLabel(item->text()));
  // The capture and send buttons, the reconnect, record, about box and always-on-top items.
  ASSERT_EQ(labels.size(), 6u);

  const std::string manual = renderedManual("Lumora");
  const std::string readme = flattened(readFile(kSource + "/README.md").value_or(std::string()));
  for (const auto& label : labels) {
    EXPECT_NE(manual.find(label), std::string::npos) << "Lumora(1) lacks " << label;
    EXPECT_NE(readme.find(label), std::string::npos) << "the README lacks " << label;
  }
  // No label in the resource form that the screen never shows.
  EXPECT_EQ(manual.find("(&"), std::string::npos);
  EXPECT_EQ(readme.find("(&"), std::string::npos);
}

}  // namespace
}  // namespace lumora::testing
