// The sheet plan: which boards go on which sheet, how large, and that every
// part stands on the sheet, apart from the others, labels just above their
// boards and clear of the board above, over the layouts, sizes and titles a
// booklet can have.
#include "output/sheet_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/catalogue.h"

namespace {

kv::Puzzle puzzle(std::int64_t n, std::int64_t seed, const std::string& level = "easy") {
  kv::Puzzle p;
  p.Size = n;
  p.Level = level;
  p.Seed = seed;
  const kv::Shape s = kv::shapeForSize(n);
  for (std::int64_t r = 0; r < n; r++)
    for (std::int64_t c = 0; c < n; c++) {
      const std::int64_t d = (r % s.BR * s.BC + r / s.BR + c) % n + 1;
      p.Solution.push_back(d);
      p.Grid.push_back((r + c) % 2 ? 0 : d);
    }
  return p;
}

kv::Booklet booklet(int count, int perPage, std::int64_t size = 9, std::string title = "חוברת הקיץ") {
  kv::Booklet b;
  b.Title = std::move(title);
  b.PerPage = perPage;
  b.Solutions = true;
  for (int i = 0; i < count; i++) b.Puzzles.push_back(puzzle(size, 1200045 + i));
  return b;
}

const std::string kLongTitle = "חוברת סודוקו גדולה לחופש הגדול של כיתה ד׳ בבית הספר היסודי על שם רחל המשוררת בגל";
const std::string kWideTitle(80, 'W');

double apart(const kv::Box& a, const kv::Box& b) {
  return std::hypot(std::max({0.0, a.x - b.right(), b.x - a.right()}),
                    std::max({0.0, a.y - b.bottom(), b.y - a.bottom()}));
}
bool overlap(const kv::Box& a, const kv::Box& b) {
  return std::min(a.right(), b.right()) - std::max(a.x, b.x) > 0.01 &&
         std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y) > 0.01;
}

TEST(SheetPlan, PuzzlesThenTheirSolutionsDenser) {
  const kv::SheetPlan plan = kv::planSheets(booklet(7, 2));
  std::vector<std::size_t> counts;
  std::vector<int> numbers;
  for (const kv::SheetLayout& s : plan.sheets) {
    counts.push_back(s.boards.size());
    for (const kv::BoardPlan& b : s.boards) numbers.push_back(b.number);
  }
  EXPECT_EQ(counts, (std::vector<std::size_t>{2, 2, 2, 1, 6, 1}));
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(plan.sheets[3].heading, "חוברת הקיץ");
  EXPECT_EQ(plan.sheets[4].heading, "פתרונות");
  EXPECT_EQ(plan.sheets[4].layout, 6);
  for (const auto& [perPage, solutions] : {std::pair{1, 4}, {2, 6}, {4, 12}, {6, 12}})
    EXPECT_EQ(kv::solutionLayout(perPage), solutions);
  EXPECT_TRUE(kv::planSheets(booklet(3, 5)).sheets.empty());  // no such layout
}

// With room to spare a board has its layout's side times its print scale;
// digits are 0.58 of a cell on puzzle sheets, 0.5 on solution sheets.
TEST(SheetPlan, BoardsHaveTheirLayoutsSideWhereThereIsRoom) {
  const struct {
    int perPage;
    double side, solutionSide;
  } layouts[] = {{1, 170, 86}, {2, 118, 76}, {4, 86, 52}, {6, 76, 52}};
  for (const auto& l : layouts)
    for (const kv::BoardKind& kind : kv::kBoards) {
      const kv::SheetPlan plan = kv::planSheets(booklet(1, l.perPage, kind.shape.N));
      ASSERT_EQ(plan.sheets.size(), 2u);
      const kv::BoardPlan& p = plan.sheets[0].boards[0];
      const kv::BoardPlan& s = plan.sheets[1].boards[0];
      const std::string where = std::to_string(l.perPage) + " per page, " + std::to_string(kind.shape.N);
      EXPECT_NEAR(p.box.w, l.side * kind.printScale, 1e-9) << where;
      EXPECT_NEAR(p.box.h, p.box.w, 1e-9) << where;
      EXPECT_NEAR(s.box.w, l.solutionSide * kind.printScale, 1e-9) << where;
      EXPECT_NEAR(p.glyph, p.box.w / double(kind.shape.N) * 0.58, 1e-9) << where;
      EXPECT_NEAR(s.glyph, s.box.w / double(kind.shape.N) * 0.5, 1e-9) << where;
      EXPECT_NEAR(p.label.font, std::max(3.2, l.side / 22), 1e-9) << where;
    }
}

// Over layouts, sizes, titles and the name line: every part on the sheet, no
// two overlapping, paper between each board and any text, each label right
// above its own board, and the boards of a series one size, as large as
// that allows.
TEST(SheetPlan, EveryPartOnTheSheetApartAndEachLabelOverItsBoard) {
  std::vector<std::pair<std::string, kv::Booklet>> cases;
  for (int perPage : {1, 2, 4, 6})
    for (const kv::BoardKind& kind : kv::kBoards)
      for (const std::string& title : {kLongTitle, kWideTitle, std::string("קצר")})
        for (bool nameLine : {false, true}) {
          kv::Booklet b = booklet(perPage + 1, perPage, kind.shape.N, title);
          b.NameLine = nameLine;
          b.ShowLevels = !nameLine || kind.shape.N != 4;
          cases.emplace_back(std::to_string(perPage) + " per page, " + std::to_string(kind.shape.N) + ", title of " +
                                 std::to_string(title.size()) + (nameLine ? ", name line" : ""),
                             b);
        }
  kv::Booklet mixed = booklet(7, 6);
  for (std::size_t i = 1; i < 7; i += 2) mixed.Puzzles[i] = puzzle(i % 4 == 1 ? 6 : 4, 77 + std::int64_t(i));
  cases.emplace_back("mixed sizes", mixed);
  for (const auto& [name, b] : cases) {
    const kv::SheetPlan plan = kv::planSheets(b);
    double side = -1;
    bool solutions = false;
    for (std::size_t k = 0; k < plan.sheets.size(); ++k) {
      const kv::SheetLayout& s = plan.sheets[k];
      const std::string where = name + ", sheet " + std::to_string(k + 1);
      if (s.solutions != solutions) side = -1, solutions = s.solutions;
      EXPECT_EQ(s.nameLine.has_value(), b.NameLine && !s.solutions) << where;
      EXPECT_LE(s.headingLines, 2) << where;
      std::vector<kv::Box> text{s.headingBox}, parts{s.headingBox, s.logo};
      if (s.nameLine) text.push_back(*s.nameLine), parts.push_back(*s.nameLine);
      for (const kv::BoardPlan& bp : s.boards) text.push_back(bp.label.box), parts.push_back(bp.label.box);
      for (const kv::BoardPlan& bp : s.boards) {
        parts.push_back(bp.box);
        const double own = bp.box.w / kv::boardKind(b.Puzzles[bp.puzzle].Size).printScale;
        if (side < 0) side = own;
        EXPECT_NEAR(own, side, 1e-6) << where << ": boards of one series share one side";
        for (const kv::Box& t : text) EXPECT_GE(apart(bp.box, t), 1.5 - 1e-9) << where << " board " << bp.number;
        // Its label right above it, centred, and below the board above.
        EXPECT_NEAR(bp.box.y - bp.label.box.bottom(), kv::sheet::kLabelGap, 1e-9) << where;
        EXPECT_NEAR(bp.box.x + bp.box.w / 2, bp.label.box.x + bp.label.box.w / 2, 1e-9) << where;
        for (const kv::BoardPlan& other : s.boards) {
          if (other.box.y < bp.box.y && std::abs(other.box.x - bp.box.x) < 1) {
            EXPECT_GE(bp.label.box.y - other.box.bottom(), 1.5 - 1e-9) << where << " label " << bp.number;
          }
        }
      }
      const kv::Box footText{s.foot.x, s.foot.y + 1.16, s.foot.w, 3.18};
      for (const kv::BoardPlan& bp : s.boards) EXPECT_GE(apart(bp.box, footText), 1.5 - 1e-9) << where;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const kv::Box& a = parts[i];
        EXPECT_TRUE(a.x >= -0.01 && a.y >= -0.01 && a.right() <= kv::sheet::kSheetW + 0.01 &&
                    a.bottom() <= kv::sheet::kSheetH + 0.01)
            << where << " part " << i;
        for (std::size_t j = i + 1; j < parts.size(); ++j)
          EXPECT_FALSE(overlap(a, parts[j])) << where << " " << i << "/" << j;
      }
    }
  }
}

// Rows from the top, each from the right: puzzle 1 at the top right.
TEST(SheetPlan, BoardsReadFromTheTopRight) {
  const kv::SheetPlan plan = kv::planSheets(booklet(6, 6));
  const auto& bs = plan.sheets[0].boards;
  ASSERT_EQ(bs.size(), 6u);
  EXPECT_GT(bs[0].box.x, bs[1].box.x);
  EXPECT_NEAR(bs[0].box.y, bs[1].box.y, 1e-9);
  EXPECT_GT(bs[2].box.y, bs[0].box.bottom());
  EXPECT_NEAR(bs[2].box.x, bs[0].box.x, 1e-9);
  // The two columns stand symmetric about the sheet's middle.
  EXPECT_NEAR(bs[0].box.right() - kv::sheet::kSheetW / 2, kv::sheet::kSheetW / 2 - bs[1].box.x, 1e-9);
}

// Two boards of 118 mm with their labels leave no paper between the first
// board and the second label: the series gives up a little, the last sheet
// with one board too.
TEST(SheetPlan, ABoardGivesUpOnlyWhatTheSheetLacks) {
  const kv::SheetPlan plan = kv::planSheets(booklet(3, 2));
  const double side = plan.sheets[0].boards[0].box.w;
  EXPECT_GT(side, 116);
  EXPECT_LT(side, 118);
  EXPECT_NEAR(plan.sheets[1].boards[0].box.w, side, 1e-9);
  const auto& bs = plan.sheets[0].boards;
  EXPECT_NEAR(bs[1].label.box.y - bs[0].box.bottom(), 1.5, 0.05);
}

TEST(SheetPlan, LabelsCarryLevelSizeAndCodeAndBoardsTheirSymbols) {
  kv::Booklet b = booklet(3, 4);
  b.Symbols = "shapes";
  b.Puzzles[0] = puzzle(4, 1200045, "medium");
  b.Puzzles[0].Code = "4023-1200-045";
  b.Puzzles[2] = puzzle(6, 100000, "hard");
  b.Puzzles[2].Code = "6031-0000-0123-4567-8901";
  const kv::SheetPlan plan = kv::planSheets(b);
  const auto& p = plan.sheets[0].boards;
  EXPECT_EQ(p[0].label.text, "סודוקו 1");
  EXPECT_EQ(p[0].label.pill, "בינוני · 4×4");
  EXPECT_EQ(p[1].label.pill, "קל");
  EXPECT_EQ(p[2].label.pill, "קשה · 6×6");
  EXPECT_EQ(p[0].label.code, "4023-1200-045");
  EXPECT_EQ(p[1].label.code, "") << "a puzzle without a code (typed in) prints none";
  EXPECT_EQ(p[2].label.code, "6031-0000-0123-4567-8901");
  // A long code widens its label, centred over the board.
  EXPECT_GT(p[2].label.box.w, p[1].label.box.w);
  EXPECT_NEAR(p[2].label.box.x + p[2].label.box.w / 2, p[2].box.x + p[2].box.w / 2, 1e-9);
  // The 9x9 cannot show shapes: digits there, shapes on the others.
  EXPECT_EQ(p[0].symbols, "shapes");
  EXPECT_EQ(p[1].symbols, "digits");
  EXPECT_EQ(p[2].symbols, "shapes");
  for (const kv::BoardPlan& s : plan.sheets[1].boards) EXPECT_EQ(s.label.code, "") << "no codes on solutions";
  b.ShowLevels = false;
  EXPECT_EQ(kv::planSheets(b).sheets[0].boards[0].label.pill, "");
}

// A title that fits one line takes one; a long one two; one too wide even for
// two lines gets a smaller size, and the head grows no taller than two lines.
TEST(SheetPlan, TheTitleTakesTheLinesItNeeds) {
  const kv::SheetLayout shortTitle = kv::planSheets(booklet(1, 1)).sheets[0];
  EXPECT_EQ(shortTitle.headingLines, 1);
  EXPECT_EQ(shortTitle.headingFont, kv::sheet::kHeadingFont);
  const kv::SheetLayout longTitle = kv::planSheets(booklet(1, 1, 9, kLongTitle)).sheets[0];
  EXPECT_EQ(longTitle.headingLines, 2);
  EXPECT_EQ(longTitle.headingFont, kv::sheet::kHeadingFont);
  const kv::SheetLayout wide = kv::planSheets(booklet(1, 1, 9, kWideTitle)).sheets[0];
  EXPECT_EQ(wide.headingLines, 2);
  EXPECT_LT(wide.headingFont, kv::sheet::kHeadingFont / 1.5);
  EXPECT_LE(longTitle.head.h, 2 * kv::sheet::kHeadingLine * kv::sheet::kHeadingFont + 1e-9);
  EXPECT_EQ(kv::planSheets(booklet(1, 1, 9, "")).sheets[0].heading, "סודוקו");
}

}  // namespace
