/*
 * Checks the text lines logged for each kind of click outcome, and the board line that spells a
 * grid as digits.
 */
#include <gtest/gtest.h>

#include "grids.h"
#include "tools/tilegame/core/event_log.h"

namespace tilegame {
namespace {

// Only the kind and the two cells are set; cleared, score, clearedKind and dealt keep their
// defaults.
ClickOutcome outcome(ClickKind kind, Cell first, Cell second) {
  ClickOutcome o;
  o.kind = kind;
  o.first = first;
  o.second = second;
  return o;
}

TEST(EventLog, LinesOfEachClick) {
  ClickOutcome kept = outcome(ClickKind::SwapKept, {2, 0}, {3, 0});
  kept.cleared = 7;
  kept.score = 120;
  // The dealt flag adds a separate "deal" line after the swap's line.
  ClickOutcome keptAndDealt = kept;
  keptAndDealt.dealt = true;
  ClickOutcome special = outcome(ClickKind::SpecialUsed, {4, 7}, {4, 7});
  special.clearedKind = 9;
  special.cleared = 14;
  special.score = 300;

  const std::pair<ClickOutcome, std::vector<std::string>> cases[] = {
      {outcome(ClickKind::Selected, {0, 7}, {0, 7}), {"select 0,7"}},
      {outcome(ClickKind::Deselected, {7, 0}, {7, 0}), {"deselect 7,0"}},
      {kept, {"swap 2,0 3,0 kept cleared 7 score 120"}},
      {keptAndDealt, {"swap 2,0 3,0 kept cleared 7 score 120", "deal"}},
      {outcome(ClickKind::SwapRejected, {5, 5}, {5, 6}), {"swap 5,5 5,6 rejected"}},
      {special, {"special 4,7 kind 9 cleared 14 score 300"}},
  };
  for (const auto& [o, lines] : cases) EXPECT_EQ(clickLines(o), lines);
}

TEST(EventLog, BoardLineIsRowByRowFromTheTop) {
  Grid grid = testing::rows(testing::kFiveMakerRows);
  // The line is "board " followed by the 64 digits, starting with the top row.
  EXPECT_EQ(boardLine(grid),
            "board 3415679356179345112134564516793467193456793456799345679334567934");
}

}  // namespace
}  // namespace tilegame
