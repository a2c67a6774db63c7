#include <gtest/gtest.h>

#include <random>

#include "zoo/core/move_finder.h"
#include "zoo/core/tiles.h"

namespace zoo {
namespace {

struct Result {
  std::int32_t movX, movY, turn, type;
  bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Result& r) {
  return os << "{movX " << r.movX << ", movY " << r.movY << ", turn " << r.turn << ", type "
            << r.type << "}";
}

Result find(std::int32_t typeBefore = 77) {
  Result r{123, 456, 789, typeBefore};
  findMove(r.movX, r.movY, r.turn, r.type);
  return r;
}

// Rows as printed, top row first.
void setRows(const std::array<std::array<int, 8>, 8>& rows) {
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) board[c][r] = rows[r][c];
}

const std::array<std::array<int, 8>, 8> kWorkedExample = {{
    {4, 6, 5, 2, 6, 5, 4, 7},
    {6, 2, 3, 1, 2, 1, 5, 4},
    {7, 1, 2, 7, 4, 7, 2, 1},
    {2, 6, 1, 2, 7, 1, 4, 7},
    {2, 4, 7, 3, 2, 5, 6, 2},
    {1, 3, 1, 6, 5, 3, 1, 4},
    {7, 7, 2, 6, 1, 2, 2, 7},
    {7, 6, 5, 2, 1, 6, 3, 5},
}};

TEST(FindMove, WorkedExampleAndItsVariants) {
  setRows(kWorkedExample);
  EXPECT_EQ(find(), (Result{4, 2, 4, 5}));

  // Row 7 changed: pattern 1 at (4, 7) wins over pattern 5 although it lies further right.
  auto rows = kWorkedExample;
  rows[7] = {7, 6, 5, 2, 1, 1, 3, 1};
  setRows(rows);
  EXPECT_EQ(find(), (Result{6, 7, 3, 1}));

  // A special tile at (6, 1): one click there, type kept.
  board[6][1] = 8;
  EXPECT_EQ(find(33), (Result{6, 1, 0, 33}));

  // With specials at (6, 1) and (2, 5), column 2 is scanned first.
  board[2][5] = 8;
  EXPECT_EQ(find(33), (Result{2, 5, 0, 33}));

  // One unrecognised cell anywhere: not ready, before specials and patterns; type kept.
  board[2][5] = 0;
  EXPECT_EQ(find(33), (Result{-1, -1, -1, 33}));
  board[2][5] = 1;
  board[7][7] = 0;
  EXPECT_EQ(find(33), (Result{-1, -1, -1, 33}));
}

// A board on which no pattern fits: no two cells of any pattern window share a code.
void setNoMoveBoard() {
  const int codes[7] = {1, 2, 3, 4, 5, 6, 7};
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r) board[c][r] = codes[(c + 3 * r) % 7];
}

TEST(FindMove, NoMoveKeepsType) {
  setNoMoveBoard();
  EXPECT_EQ(find(12), (Result{-1, -1, 0, 12}));
}

TEST(FindMove, FourInARowIsASwapOfEqualTiles) {
  setNoMoveBoard();
  for (int c = 0; c < 4; ++c) board[c][0] = 9;
  EXPECT_EQ(find(), (Result{2, 0, 3, 1}));
}

TEST(FindMove, AStandingLineWithNoPartnerIsNoMove) {
  setNoMoveBoard();
  for (int c = 2; c < 5; ++c) board[c][4] = 9;
  EXPECT_EQ(find(5), (Result{-1, -1, 0, 5}));
}

bool hasLineOfThree() {
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r) {
      if (c + 2 < 8 && board[c][r] == board[c + 1][r] && board[c][r] == board[c + 2][r])
        return true;
      if (r + 2 < 8 && board[c][r] == board[c][r + 1] && board[c][r] == board[c][r + 2])
        return true;
    }
  return false;
}

// Swaps the two cells a move names and reports whether a line of three stands afterwards;
// the board is restored.
bool swapCompletesLine(const Result& m) {
  int c2 = m.movX + (m.turn == kTurnRight ? 1 : 0);
  int r2 = m.movY + (m.turn == kTurnDown ? 1 : 0);
  std::swap(board[m.movX][m.movY], board[c2][r2]);
  bool line = hasLineOfThree();
  std::swap(board[m.movX][m.movY], board[c2][r2]);
  return line;
}

struct PatternShape {
  int lastColumn, lastRow;
  std::array<std::pair<int, int>, 3> cells;
};

// The cells each pattern compares; the move itself is checked by its effect, not restated.
const std::array<PatternShape, 16> kShapes = {{
    {4, 7, {{{0, 0}, {1, 0}, {3, 0}}}},
    {4, 7, {{{0, 0}, {2, 0}, {3, 0}}}},
    {5, 6, {{{0, 0}, {1, 0}, {2, 1}}}},
    {5, 6, {{{0, 1}, {1, 1}, {2, 0}}}},
    {5, 6, {{{0, 0}, {1, 1}, {2, 0}}}},
    {5, 6, {{{0, 1}, {1, 0}, {2, 1}}}},
    {5, 6, {{{0, 0}, {1, 1}, {2, 1}}}},
    {5, 6, {{{0, 1}, {1, 0}, {2, 0}}}},
    {7, 4, {{{0, 0}, {0, 1}, {0, 3}}}},
    {7, 4, {{{0, 0}, {0, 2}, {0, 3}}}},
    {6, 5, {{{0, 0}, {1, 1}, {0, 2}}}},
    {6, 5, {{{1, 0}, {0, 1}, {1, 2}}}},
    {6, 5, {{{0, 0}, {0, 1}, {1, 2}}}},
    {6, 5, {{{1, 0}, {1, 1}, {0, 2}}}},
    {6, 5, {{{1, 0}, {0, 1}, {0, 2}}}},
    {6, 5, {{{0, 0}, {1, 1}, {1, 2}}}},
}};

TEST(FindMove, EachPatternAtBothEndsOfItsRange) {
  for (int p = 1; p <= 16; ++p) {
    const PatternShape& shape = kShapes[p - 1];
    for (auto [i, j] : {std::pair{0, 0}, std::pair{shape.lastColumn, shape.lastRow}}) {
      setNoMoveBoard();
      for (auto [dc, dr] : shape.cells) board[i + dc][j + dr] = 9;
      Result m = find();
      SCOPED_TRACE("pattern " + std::to_string(p) + " at " + std::to_string(i) + "," +
                   std::to_string(j));
      EXPECT_EQ(m.type, p);
      ASSERT_TRUE(m.turn == kTurnRight || m.turn == kTurnDown) << m;
      EXPECT_LE(m.movX + (m.turn == kTurnRight), 7);
      EXPECT_LE(m.movY + (m.turn == kTurnDown), 7);
      EXPECT_TRUE(swapCompletesLine(m)) << m;
    }
  }
}

TEST(FindMove, TieBreaks) {
  // Two matches of pattern 9: the smaller column wins, then the smaller row.
  setNoMoveBoard();
  for (int j : {0, 1, 3}) board[5][j + 4] = 9;
  for (int j : {0, 1, 3}) board[3][j + 3] = 9;
  EXPECT_EQ(find(), (Result{3, 5, 4, 9}));
  setNoMoveBoard();
  for (int j : {0, 1, 3}) board[2][j + 4] = 9;
  for (int j : {0, 1, 3}) board[2][j] = 9;
  EXPECT_EQ(find(), (Result{2, 2, 4, 9}));
  // A lower pattern anywhere beats a higher one at the first position.
  setNoMoveBoard();
  for (int j : {0, 1, 3}) board[0][j] = 9;      // pattern 9 at (0, 0)
  board[5][6] = board[6][7] = board[7][6] = 9;  // pattern 5 at (5, 6)
  EXPECT_EQ(find(), (Result{6, 6, 4, 5}));
}

TEST(FindMove, AgreesWithBruteForceOnRandomBoards) {
  std::mt19937 rng(20261215);
  auto randomCode = [&](int kinds) {
    int k = int(rng() % unsigned(kinds));
    return k == 7 ? 9 : k + 1;  // ordinary codes 1-7 and 9
  };
  int boardsWithMove = 0, boardsWithout = 0;
  for (int n = 0; n < 20000; ++n) {
    do {
      if (n % 2 == 0) {
        // Uniformly random tiles of 5 to 8 kinds: mostly boards with moves.
        int kinds = 5 + n % 4;
        for (auto& column : board)
          for (auto& cell : column) cell = randomCode(kinds);
      } else {
        // A board without moves with a few cells changed: moves appear here and there.
        setNoMoveBoard();
        for (int k = int(rng() % 4); k > 0; --k) board[rng() % 8][rng() % 8] = randomCode(8);
      }
    } while (hasLineOfThree());

    bool anySwapWorks = false;
    for (int c = 0; c < 8 && !anySwapWorks; ++c)
      for (int r = 0; r < 8 && !anySwapWorks; ++r)
        for (auto [dc, dr] : {std::pair{1, 0}, std::pair{0, 1}}) {
          if (c + dc > 7 || r + dr > 7 || board[c][r] == board[c + dc][r + dr]) continue;
          std::swap(board[c][r], board[c + dc][r + dr]);
          anySwapWorks = anySwapWorks || hasLineOfThree();
          std::swap(board[c][r], board[c + dc][r + dr]);
        }

    Result m = find(0);
    if (anySwapWorks) {
      ++boardsWithMove;
      ASSERT_GE(m.movX, 0) << "board " << n << " has a move the finder missed";
      int c2 = m.movX + (m.turn == kTurnRight), r2 = m.movY + (m.turn == kTurnDown);
      ASSERT_NE(board[m.movX][m.movY], board[c2][r2]) << "board " << n;
      ASSERT_TRUE(swapCompletesLine(m)) << "board " << n << " " << m;
    } else {
      ++boardsWithout;
      ASSERT_EQ(m, (Result{-1, -1, 0, 0})) << "board " << n;
    }
  }
  // Both outcomes must have been exercised for the comparison to mean anything.
  EXPECT_GT(boardsWithMove, 1000);
  EXPECT_GT(boardsWithout, 100);
}

}  // namespace
}  // namespace zoo
