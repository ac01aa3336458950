// Where everything stands on the printed sheets of a booklet, computed once:
// which puzzles go on which sheet, each board's side, and the boxes of the
// heading, the name line, the labels, the codes and the footer. The print page
// places its elements at these boxes and the Word writer builds its pages
// from them, so a PDF and a Word file of one booklet show the same sheets.
//
// Measures are millimetres on the sheet: the printable area of an A4 page
// (kSheetW by kSheetH, standing kSheetLeft and kSheetTop from the paper's
// edges), from its top-left corner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "model/booklet.h"

namespace kv {

namespace sheet {
inline constexpr double kPaperW = 210, kPaperH = 297;  // A4 portrait
inline constexpr double kSheetLeft = 11, kSheetTop = 10;
inline constexpr double kSheetW = kPaperW - 2 * kSheetLeft, kSheetH = kPaperH - 2 * kSheetTop;
// The sheet's inner spacing: what lies inside it is kContentW wide.
inline constexpr double kPadTop = 6, kPadSide = 5, kPadBottom = 4;
inline constexpr double kContentW = kSheetW - 2 * kPadSide;
inline constexpr double kHeadingFont = 8;            // the title's size when it fits two lines
inline constexpr double kHeadingLine = 1.1;          // line height, in the heading's size
inline constexpr double kLogo = 10;                  // the logo beside the heading, square
inline constexpr double kLabelGap = 1.6;             // from a label to its board
inline constexpr double kPill = 0.85, kCode = 0.75;  // a label's level and code, in the label's size
inline constexpr double kFootH = 5.5;                // the footer row: emblem and credit
inline constexpr double kFootFont = 2.8;
inline constexpr double kNameFont = 4.6;
inline constexpr double kRowGap = 5, kColumnGap = 7;  // between the tracks of the boards' grid
// A board's lines: its edge, between cells, between boxes.
inline constexpr double kEdgeLine = 0.7, kCellLine = 0.2, kBoxLine = 0.6;
// The marks of a variant's rules, the same on every board that draws them.
// The diagonals' cells are shaded, light enough for the glyphs and dark
// enough to survive a black-and-white printer.
inline constexpr const char* kDiagonalShade = "DDE1E8";
// A cage's dashed outline stands inside its cells, kCageInset of a cell from
// their edges (measured from the lines), kCageLine mm wide; its sum, kCageSum
// of a cell high, sits in the top right-hand corner of the cage's first cell,
// where a right-to-left reader starts, and that cell's glyph is centred in
// what the sum leaves below it.
inline constexpr double kCageInset = 0.08, kCageSum = 0.26, kCageLine = 0.26;
inline constexpr double kCageSumFont = 0.8;  // the sum's glyphs in its line
}  // namespace sheet

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
  double right() const { return x + w; }
  double bottom() const { return y + h; }
};

struct LabelPlan {
  Box box;
  double font = 0;   // the number's size; the pill is kPill of it, the code kCode
  std::string text;  // "סודוקו 3"
  std::string pill;  // the level, and the board's size where it is not 9x9; empty when levels are not shown
  std::string code;  // the puzzle's code on puzzle sheets ("9021-2345-6789-52"); empty on solutions and for a puzzle
                     // without one
};

struct BoardPlan {
  std::size_t puzzle = 0;  // index in the booklet
  int number = 0;          // as the labels count, from 1
  Box box;                 // square, outer edge included
  double glyph = 0;        // a digit's size; a symbol set may draw its glyphs larger
  std::string symbols;     // what this board shows
  LabelPlan label;
};

struct SheetLayout {
  bool solutions = false;
  int layout = 0;  // boards the sheet has room for
  int rows = 0, cols = 0;
  std::string heading;
  Box headingBox;  // the title's lines
  double headingFont = 0;
  int headingLines = 1;
  Box head;  // the row of logo and title
  Box logo;
  std::optional<Box> nameLine;
  std::vector<BoardPlan> boards;  // in reading order: rows from the top, each from the right
  Box foot;
};

struct SheetPlan {
  std::vector<SheetLayout> sheets;
};

// Boards on one solution sheet for a booklet of `perPage` puzzles to a sheet.
int solutionLayout(std::int64_t perPage);

// The plan of a validated booklet.
SheetPlan planSheets(const Booklet& b);

ojson toJson(const SheetPlan& plan);

}  // namespace kv
