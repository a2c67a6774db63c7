/*
 * Formats the console log lines. Each function returns the text of one event or group of events,
 * with cells written as column,row.
 */
#include "tools/tilegame/core/event_log.h"

namespace tilegame {
namespace {

std::string cellText(Cell x) {
  return std::to_string(x.c) + "," + std::to_string(x.r);
}

}  // namespace

std::vector<std::string> startLines(std::uint64_t seed, bool fromLayout, bool dealtAtStart) {
  // The seed line always comes first. A layout that was replaced by a deal gives both "layout" and
  // then "deal".
  std::vector<std::string> lines = {"seed " + std::to_string(seed)};
  if (fromLayout) lines.push_back("layout");
  if (dealtAtStart) lines.push_back("deal");
  return lines;
}

std::string boardLine(const Grid& grid) {
  return "board " + grid.digits();
}

std::vector<std::string> clickLines(const ClickOutcome& o) {
  std::vector<std::string> lines;
  // Only kept swaps and special uses print these suffixes, for example "swap 2,3 3,3 kept cleared
  // 3 score 150".
  const std::string score = " score " + std::to_string(o.score);
  const std::string cleared = " cleared " + std::to_string(o.cleared);
  switch (o.kind) {
    case ClickKind::Selected:
      lines.push_back("select " + cellText(o.first));
      break;
    case ClickKind::Deselected:
      lines.push_back("deselect " + cellText(o.first));
      break;
    case ClickKind::SwapKept:
      lines.push_back("swap " + cellText(o.first) + " " + cellText(o.second) + " kept" + cleared +
                      score);
      break;
    case ClickKind::SwapRejected:
      lines.push_back("swap " + cellText(o.first) + " " + cellText(o.second) + " rejected");
      break;
    case ClickKind::SpecialUsed:
      lines.push_back("special " + cellText(o.first) + " kind " + std::to_string(o.clearedKind) +
                      cleared + score);
      break;
  }
  // "deal" comes after the click's own line, because the board is re-dealt only after settling.
  if (o.dealt) lines.push_back("deal");
  return lines;
}

}  // namespace tilegame
