/*
 * Parses two text logs of one game into ZooLog and GameLog, then checks them against each other:
 * the board rows and moves zoo printed, and the select, deselect, swap, special and board lines
 * the game printed. parseZoo turns every move into the cells zoo clicked, tagged with the board
 * zoo had just read. parseGame turns every click line into the clicked cell, tagged with the
 * game's last board line and whether a cell was selected then. expectZooPlayedWell walks both
 * click lists in step, one game click per zoo click, and judges each move by the board and
 * selection the game had when the move's first click arrived.
 */
#include "play_logs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace tilegame::testing {
namespace {

// A board cell by column and row; -1,-1 stays in place wherever parseCell finds no numbers.
struct CellXY {
  int c = -1, r = -1;
  friend bool operator==(CellXY, CellXY) = default;
};

// Splits on newlines; a last line without a newline is kept, and an empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Reads "c,r": for example "3,4" gives column 3, row 4.
CellXY parseCell(const std::string& text) {
  CellXY x;
  std::sscanf(text.c_str(), "%d,%d", &x.c, &x.r);
  return x;
}

// One move of zoo: the board it printed before the move and the cells it clicked.
struct ZooMove {
  std::string board;  // 64 digits, rows from the top
  std::vector<CellXY> clicks;
  // Set for a "click" move, which is one click on a special tile rather than a swap.
  bool special = false;
};

struct ZooLog {
  // Count of "find zoo keeper" lines; expectZooPlayedWell wants exactly one.
  int finds = 0;
  std::vector<std::string> boards;
  std::vector<ZooMove> moves;
  int notReady = 0, notFind = 0;
  // Each line no branch recognised, and each move line whose direction is unknown.
  std::vector<std::string> unexpected;
};

ZooLog parseZoo(const std::string& text) {
  ZooLog log;
  std::vector<std::string> all = lines(text);
  std::string board;
  int boardRows = 0;
  for (const std::string& line : all) {
    if (line == "find zoo keeper") {
      ++log.finds;
      continue;
    }
    int c = 0, r = 0;
    char direction[16] = {};
    // A board row is 24 characters, with a digit every third one: "3  4  1  ..." gives digits at
    // 0, 3, ..., 21.
    if (line.size() == 24 && line[1] == ' ') {  // "d  d  d  d  d  d  d  d  "
      // A ninth row starts a new board; until then the last full board stays in place, so moves
      // take that board.
      if (boardRows == 8) boardRows = 0, board.clear();
      for (int i = 0; i < 8; ++i) board += line[std::size_t(i * 3)];
      // Only a board of all eight rows goes into boards.
      if (++boardRows == 8) log.boards.push_back(board);
    } else if (line == "not ready") {
      ++log.notReady;
    } else if (line == "not find") {
      ++log.notFind;
    } else if (std::sscanf(line.c_str(), "type:%*d move(%d,%d) to %15s", &c, &r, direction) == 3) {
      // The first click is the named cell; right adds the cell to its right (4,4 here), down adds
      // the one below, and click adds none.
      ZooMove move{board, {{c, r}}, false};
      std::string d = direction;
      if (d == "right")
        move.clicks.push_back({c + 1, r});
      else if (d == "down")
        move.clicks.push_back({c, r + 1});
      else if (d == "click")
        move.special = true;
      else
        log.unexpected.push_back(line);
      // A move with an unknown direction is still kept, with its one click.
      log.moves.push_back(move);
    } else {
      log.unexpected.push_back(line);
    }
  }
  return log;
}

// One click as the game saw it, with the board it showed and whether a cell was selected.
struct GameClick {
  std::string line;
  CellXY cell;  // the clicked cell
  std::string boardBefore;
  bool selectionBefore = false;
};

struct GameLog {
  // Every board line the game printed, so the boards zoo read can be looked up.
  std::set<std::string> boards;
  std::vector<GameClick> clicks;
  // Scores in log order, from swap lines that carry " score " and from every special line.
  std::vector<long> scores;
  int specials = 0;
  int swapsKept = 0, swapsRejected = 0;
};

GameLog parseGame(const std::string& text) {
  GameLog log;
  std::string board;
  bool selection = false;
  for (const std::string& line : lines(text)) {
    std::istringstream in(line);
    std::string word, a, b, verdict;
    in >> word;
    // A board line changes the board that every later click is tagged with, and makes no click.
    if (word == "board") {
      in >> board;
      log.boards.insert(board);
      continue;
    }
    // Taken before this line's own effect: the board and selection the click met.
    GameClick click{line, {}, board, selection};
    if (word == "select") {
      in >> a;
      click.cell = parseCell(a);
      // A select leaves a cell selected; deselect, swap and special clear it.
      selection = true;
    } else if (word == "deselect") {
      in >> a;
      click.cell = parseCell(a);
      selection = false;
    } else if (word == "swap") {
      in >> a >> b >> verdict;
      // A swap line names both cells; the clicked one is the second, because the first was clicked
      // in the select before it.
      click.cell = parseCell(b);
      selection = false;
      // Any verdict other than "kept" counts as rejected.
      ++(verdict == "kept" ? log.swapsKept : log.swapsRejected);
      std::size_t at = line.find(" score ");
      // For example "swap 3,4 4,4 kept score 120" gives 120: the number after the 7 characters of
      // " score ".
      if (at != std::string::npos) log.scores.push_back(std::stol(line.substr(at + 7)));
    } else if (word == "special") {
      in >> a;
      click.cell = parseCell(a);
      selection = false;
      ++log.specials;
      log.scores.push_back(std::stol(line.substr(line.find(" score ") + 7)));
    } else {
      continue;  // seed, layout, deal
    }
    log.clicks.push_back(click);
  }
  return log;
}

}  // namespace

// Polls every 20 ms and returns as soon as the game has taken at least zoo's click count, or after
// 5 s either way, so the caller still has to check the logs.
void waitForGameToTakeZoosClicks(const std::string& zooOutput,
                                 const std::function<std::string()>& gameOutput) {
  const std::size_t clicks = zooClicks(zooOutput);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline && gameClicks(gameOutput()) < clicks)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Counts clicks, not moves: a swap counts two and a special counts one.
std::size_t zooClicks(const std::string& zooOutput) {
  std::size_t n = 0;
  for (const ZooMove& m : parseZoo(zooOutput).moves) n += m.clicks.size();
  return n;
}

std::size_t gameClicks(const std::string& gameOutput) {
  return parseGame(gameOutput).clicks.size();
}

std::string writeFiveMakerLayout() {
  // zoo's first move here makes a line of five, and so a special tile (see game_test).
  const char* rows[] = {"34156793", "56179345", "11213456", "45167934",
                        "67193456", "79345679", "93456793", "34567934"};
  // A name of its own for each call: CTest runs the tests that write it side by side.
  std::string path = ::testing::TempDir() + "tilegame_five_maker-" +
                     std::to_string(std::random_device{}()) + ".txt";
  // The file is closed, and so fully written, when out goes out of scope at the return.
  std::ofstream out(path);
  for (const char* row : rows) out << row << "\n";
  return path;
}

void expectZooPlayedWell(const std::string& zooOutput, const std::string& gameOutput,
                         Allowances allowances) {
  const ZooLog zoo = parseZoo(zooOutput);
  const GameLog g = parseGame(gameOutput);
  // A local of the same name hides the function, so the call is qualified.
  const std::size_t zooClicks = tilegame::testing::zooClicks(zooOutput);
  EXPECT_EQ(zoo.finds, 1) << zooOutput;
  EXPECT_TRUE(zoo.unexpected.empty()) << zoo.unexpected.front();
  // The game always shows a settled board with a move: zoo recognises every tile and always
  // finds something to do.
  EXPECT_EQ(zoo.notReady, 0);
  EXPECT_EQ(zoo.notFind, 0);
  // ASSERT returns from this function, so nothing below runs when zoo made too few moves.
  ASSERT_GE(zoo.moves.size(), allowances.minimumMoves) << zooOutput;

  // zoo must have read each board exactly as the game printed it.
  for (const std::string& board : zoo.boards)
    EXPECT_TRUE(g.boards.count(board)) << "zoo read a board the game never showed: " << board;

  // zoo's clicks and the game's click lines correspond one to one.
  ASSERT_EQ(g.clicks.size(), zooClicks) << gameOutput;
  // Index into g.clicks; the ASSERT above keeps it in range, since the clicks of all moves add up
  // to zooClicks.
  std::size_t next = 0;
  int onShownBoard = 0, onOlderBoard = 0, disturbed = 0, kept = 0, specialsUsed = 0;
  int clickedWhereTheCursorWas = 0;
  // The cell zoo meant for the previous click, against which a misplaced click is recognised.
  CellXY previous;
  for (const ZooMove& move : zoo.moves) {
    // The game's line for the move's first click holds the board and selection that click met.
    const GameClick& first = g.clicks[next];
    bool misplaced = false;
    for (const CellXY& cell : move.clicks) {
      const CellXY landed = g.clicks[next].cell;
      // Only with the allowance: a click that landed on the previous click's cell instead of its
      // own is counted, and its move is not judged.
      if (allowances.clickMayLandWhereTheCursorWas && landed != cell && landed == previous) {
        misplaced = true;
        ++clickedWhereTheCursorWas;
      } else {
        // Otherwise every click must land on the cell zoo meant, and a mismatch stops the checks.
        ASSERT_EQ(landed, cell) << g.clicks[next].line;
      }
      // The cell zoo aimed at, not where the click landed, becomes the previous cell.
      previous = cell;
      ++next;
    }
    if (misplaced) continue;
    // A move whose first click met a board other than the one zoo read was decided on a board the
    // game had already changed.
    if (first.boardBefore != move.board) {
      ++onOlderBoard;
      continue;
    }
    // A special move's single click is judged by its outcome alone, whatever selection it met.
    if (first.selectionBefore && !move.special) {
      // A click of an earlier stale move left a cell selected; the first click may pair with it.
      ++disturbed;
      continue;
    }
    ++onShownBoard;
    // The line of the move's last click: the swap or special line that settled it.
    const std::string& outcome = g.clicks[next - 1].line;
    if (move.special) {
      EXPECT_EQ(outcome.rfind("special ", 0), 0u) << outcome;
      ++specialsUsed;
    } else {
      const CellXY a = move.clicks[0], b = move.clicks[1];
      // For example move(3,4) to right must give "select 3,4" and then a line starting "swap 3,4
      // 4,4 kept".
      EXPECT_EQ(first.line, "select " + std::to_string(a.c) + "," + std::to_string(a.r));
      const std::string swap = "swap " + std::to_string(a.c) + "," + std::to_string(a.r) + " " +
                               std::to_string(b.c) + "," + std::to_string(b.r) + " kept";
      EXPECT_EQ(outcome.rfind(swap, 0), 0u) << outcome;
      ++kept;
    }
  }
  // zoo waited for each redraw: no move was decided on a board the game had already changed.
  EXPECT_EQ(onOlderBoard, 0) << "moves decided on a board the game had already changed";
  EXPECT_EQ(disturbed, 0) << "moves whose first click met a selection left by an earlier one";
  // At least 95 % kept, checked in integers: 19 kept and 1 rejected gives 1900 >= 1900 and passes,
  // while 18 and 2 fails.
  EXPECT_GE(g.swapsKept * 100, 95 * (g.swapsKept + g.swapsRejected))
      << g.swapsKept << " swaps kept, " << g.swapsRejected << " rejected";
  // For example 15 misplaced out of 139 clicks gives 60 <= 139, which passes.
  EXPECT_LE(clickedWhereTheCursorWas * 4, int(zooClicks))
      << "more than one click in four misplaced";
  EXPECT_GE(specialsUsed, 1) << "zoo never used a special tile";
  EXPECT_GE(kept, 10);
  // Scores never fall from one logged line to the next.
  for (std::size_t i = 1; i < g.scores.size(); ++i) EXPECT_GE(g.scores[i], g.scores[i - 1]);
  // ASSERT comes before back(), which needs at least one score.
  ASSERT_FALSE(g.scores.empty());
  EXPECT_GT(g.scores.back(), 0);

  // onShownBoard counts swap and special moves alike; the summary splits it into kept and
  // specialsUsed.
  std::cout << "zoo made " << zoo.moves.size() << " moves: " << onShownBoard
            << " on the board shown (" << kept << " swaps kept, " << specialsUsed
            << " special tiles used), " << onOlderBoard
            << " decided on a board read before the game had redrawn, " << disturbed
            << " after a stale click had left a selection; the game kept " << g.swapsKept
            << " swaps and rejected " << g.swapsRejected;
  if (allowances.clickMayLandWhereTheCursorWas)
    std::cout << ", " << clickedWhereTheCursorWas << " of " << zooClicks
              << " clicks landed where the cursor had been";
  std::cout << "; final score " << g.scores.back() << "\n";
  ::testing::Test::RecordProperty("moves", int(zoo.moves.size()));
  ::testing::Test::RecordProperty("stale_moves", onOlderBoard);
  ::testing::Test::RecordProperty("misplaced_clicks", clickedWhereTheCursorWas);
  ::testing::Test::RecordProperty("swaps_kept", g.swapsKept);
  ::testing::Test::RecordProperty("swaps_rejected", g.swapsRejected);
}

}  // namespace tilegame::testing
