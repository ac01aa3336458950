#include "output/docx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string_view>

#include "engine/catalogue.h"
#include "engine/sudoku.h"
#include "output/file_names.h"
#include "output/sheet_plan.h"
#include "output/templates.h"
#include "output/zip.h"
#include "web/assets.h"

namespace kv {
namespace docx {
namespace {

constexpr std::string_view kDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kDocRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kPictureNs = "http://schemas.openxmlformats.org/drawingml/2006/picture";

constexpr std::string_view kInk = "0B1D49";       // headings, labels, given digits, heavy borders
constexpr std::string_view kMuted = "6B7280";     // solution digits, footer text
constexpr std::string_view kLightInk = "9AA3B8";  // thin board lines

constexpr double kTwipsPerMM = 1440 / 25.4;
constexpr double kHalfPointsPerMM = 2 * 72 / 25.4;
// Glyphs other than digits come from one font on every slot: Arial has the
// shapes and the Hebrew letters on Windows, as its metric twin has them for
// LibreOffice, where David, the complex-script font of the digits, has no shapes.
constexpr std::string_view kSymbolFont = "Arial";
// The name line of the puzzle pages: blanks long enough for a child's hand.
constexpr std::string_view kNameLine = "שם: ____________________      תאריך: ______________";
constexpr double kEmuPerMM = 36000;
constexpr int kHeavy = 18, kLight = 4;                                       // board lines, in eighths of a point
const int kCageBorder = int(std::lround(sheet::kCageLine / 25.4 * 72 * 8));  // a cage's dashes, likewise
constexpr double kHeavyMM = kHeavy / 8.0 * 25.4 / 72;
constexpr std::string_view kPillInk = "9A6A12", kPillPaper = "FBF3DC";

// The page as Word lays it out: the sheet of the plan is the text area, and
// the footer stands in the bottom margin, where the printed footer stands.
constexpr double kFooterFromBottom = 13;  // a millimetre lower than printed, for the rounding of rows
// A paragraph Word needs between two tables, where a sheet starts: one
// point high, so that it takes almost no room.
constexpr int kThinLine = 20;

int twips(double mm) { return int(std::lround(mm * kTwipsPerMM)); }
int halfPoints(double mm) { return std::max(2, int(std::lround(mm * kHalfPointsPerMM))); }

std::string border(std::string_view side, int size, std::string_view colour) {
  std::string s = "<w:";
  s += side;
  s += R"( w:val="single" w:sz=")" + std::to_string(size) + R"(" w:space="0" w:color=")";
  s += colour;
  s += R"("/>)";
  return s;
}

// A centred paragraph of one line exactly `line` twips high, `before` and
// `after` twips from its neighbours.
std::string exactPara(int before, int line, int after, std::string_view content, bool pageBreak = false) {
  std::string s = "<w:p><w:pPr>";
  if (pageBreak) s += "<w:pageBreakBefore/>";
  s += R"(<w:bidi/><w:spacing w:before=")" + std::to_string(before) + R"(" w:after=")" + std::to_string(after) +
       R"(" w:line=")" + std::to_string(line) + R"(" w:lineRule="exact"/><w:jc w:val="center"/></w:pPr>)";
  s += content;
  s += "</w:p>";
  return s;
}

std::string thinPara(bool pageBreak) { return exactPara(0, kThinLine, 0, "", pageBreak); }

// The label as printed: the number, the level in its pill, the code.
std::string labelRuns(const LabelPlan& l) {
  std::string s = run(l.text, halfPoints(l.font), true, kInk);
  if (!l.pill.empty()) {
    s += run(" ", halfPoints(l.font), true, kInk);
    std::string pill = run(" " + l.pill + " ", halfPoints(l.font * sheet::kPill), true, kPillInk);
    pill.insert(pill.find("<w:rtl/>"),
                std::string(R"(<w:shd w:val="clear" w:color="auto" w:fill=")") + std::string(kPillPaper) + R"("/>)");
    s += pill;
  }
  if (!l.code.empty()) s += run(" " + l.code, halfPoints(l.font * sheet::kCode), false, kMuted);
  return s;
}

// One board of the plan with its label, in a row of the sheet's table that
// starts `rowTop` mm from the sheet's top.
std::string boardBlock(const Booklet& b, const BoardPlan& bp, double rowTop, bool solution) {
  const Puzzle& p = b.Puzzles[bp.puzzle];
  const LabelPlan& l = bp.label;
  const int before = twips(l.box.y) - twips(rowTop);
  const int line = twips(l.box.y + l.box.h) - twips(l.box.y);
  const int after = twips(bp.box.y) - twips(l.box.y + l.box.h);
  return exactPara(before, line, after, labelRuns(l)) + boardTable(p, bp.box.w, bp.glyph, solution, bp.symbols) +
         thinPara(false);
}

// The credit text with a right-to-left mark after the maker's quoted name, so
// that the closing quote stays with the name in this right-to-left line and
// the line reads as on the printed page, which isolates the name.
std::string creditLine() {
  std::string text(kCreditText);
  std::size_t open = text.find('"');
  std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
  if (close != std::string::npos) text.insert(close + 1, "\u200F");
  return text;
}

std::string tag(std::string_view name, std::string_view attrs) {
  std::string s = "<";
  s += name;
  s += attrs;
  s += ">";
  return s;
}

}  // namespace

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); i++) {
    unsigned char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '\'': out += "&#39;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&#34;"; continue;
    }
    // XML 1.0 has no way to write the other control characters or U+FFFE and
    // U+FFFF; one of them would make Word refuse the whole document.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    if (c == 0xEF && i + 2 < text.size() && (unsigned char)text[i + 1] == 0xBF &&
        ((unsigned char)text[i + 2] & 0xFE) == 0xBE) {
      i += 2;
      continue;
    }
    out += char(c);
  }
  return out;
}

std::string run(std::string_view text, int halfPoints, bool bold, std::string_view colour, std::string_view csFont) {
  std::string sz = std::to_string(halfPoints);
  std::string s = R"(<w:r><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:cs=")";
  s += csFont;
  s += R"("/>)";
  if (bold) s += "<w:b/><w:bCs/>";
  s += R"(<w:color w:val=")";
  s += colour;
  s += R"("/><w:sz w:val=")" + sz + R"("/><w:szCs w:val=")" + sz + R"("/><w:rtl/></w:rPr><w:t xml:space="preserve">)";
  s += escape(text);
  s += "</w:t></w:r>";
  return s;
}

namespace {

// What a board cell shows: its glyph, bold or not, in which colour.
struct CellText {
  std::string text;
  bool bold = false;
  std::string_view colour;
};

// Each cell's region: a jigsaw's own pieces, else the boxes; a heavy line
// stands wherever two neighbours lie in different regions.
std::vector<std::int64_t> regionsOf(const Puzzle& p, const Shape& shape) {
  const std::size_t cells = std::size_t(shape.N * shape.N);
  if (p.Variant == "jigsaw" && p.Regions.size() == cells) return p.Regions;
  std::vector<std::int64_t> out(cells);
  for (std::size_t k = 0; k < cells; ++k) out[k] = shape.box(std::int64_t(k) / shape.N, std::int64_t(k) % shape.N);
  return out;
}

bool onDiagonal(int n, int i, int j) { return i == j || i + j == n - 1; }

std::string paragraph(const CellText& t, int digit, std::string_view font) {
  std::string s =
      R"(<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/><w:jc w:val="center"/></w:pPr>)";
  if (!t.text.empty()) s += run(t.text, digit, t.bold, t.colour, font);
  s += "</w:p>";
  return s;
}

std::string tableStart(int width, const std::vector<int>& columns) {
  std::string s =
      R"(<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=")" + std::to_string(width) +
      R"(" w:type="dxa"/><w:jc w:val="center"/><w:tblLayout w:type="fixed"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="0" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="0" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblGrid>)";
  for (int c : columns) s += R"(<w:gridCol w:w=")" + std::to_string(c) + R"("/>)";
  s += "</w:tblGrid>";
  return s;
}

std::string rowStart(int height) {
  return R"(<w:tr><w:trPr><w:trHeight w:val=")" + std::to_string(height) +
         R"(" w:hRule="exact"/><w:cantSplit/></w:trPr>)";
}

// The four sides of a table cell, in the order Word wants them; "left" is a
// cell's leading, right-hand edge in these right-to-left tables.
enum Side { kTop, kLeft, kBottom, kRight };
constexpr std::array<std::string_view, 4> kSideNames{"top", "left", "bottom", "right"};
using Borders = std::array<std::string, 4>;

// One table cell; `merge` a vertical merge's mark, `shade` its shading, if any.
std::string tableCell(int width, const Borders& borders, std::string_view merge, std::string_view shade,
                      std::string_view content) {
  std::string s = R"(<w:tc><w:tcPr><w:tcW w:w=")" + std::to_string(width) + R"(" w:type="dxa"/>)";
  s += merge;
  bool any = false;
  for (const std::string& b : borders) any = any || !b.empty();
  if (any) {
    s += "<w:tcBorders>";
    for (const std::string& b : borders) s += b;
    s += "</w:tcBorders>";
  }
  s += shade;
  // A strip of a killer board's cell holds nothing to align.
  if (content != "<w:p/>") s += R"(<w:vAlign w:val="center"/>)";
  s += "</w:tcPr>";
  s += content;
  s += "</w:tc>";
  return s;
}

std::string edge(Side side, bool heavy) {
  return heavy ? border(kSideNames[side], kHeavy, kInk) : border(kSideNames[side], kLight, kLightInk);
}

std::string dashed(Side side) {
  std::string s = "<w:";
  s += kSideNames[side];
  s += R"( w:val="dashed" w:sz=")" + std::to_string(kCageBorder) + R"(" w:space="0" w:color=")";
  s += kInk;
  s += R"("/>)";
  return s;
}

// A killer board: each board cell is a block of table cells, strips of the
// cage's inset around its inside (4 rows: the inset, the sum's line, the
// rest, the inset; 3 columns: inset, inside, inset), so that the dashed
// outline of a cage can run along the strips' inner edges as real borders.
// The inside of a cell is one cell of the table, the glyph centred in it; in
// a cage's first cell the sum's line stands apart above the glyph.
std::string cageTable(const Puzzle& p, int n, int cell, const std::vector<std::int64_t>& regions,
                      const std::function<CellText(std::size_t)>& textOf, int digit, std::string_view font) {
  constexpr int kRowsPerCell = 4, kColsPerCell = 3;
  const int inset = int(std::lround(cell * sheet::kCageInset)), sumLine = int(std::lround(cell * sheet::kCageSum));
  const std::array<int, kRowsPerCell> heights{inset, sumLine, cell - 2 * inset - sumLine, inset};
  const std::array<int, kColsPerCell> widths{inset, cell - 2 * inset, inset};
  const int rows = n * kRowsPerCell, cols = n * kColsPerCell;
  std::vector<Borders> borders(std::size_t(rows * cols));
  auto at = [&](int fr, int fc) -> Borders& { return borders[std::size_t(fr) * std::size_t(cols) + std::size_t(fc)]; };

  std::vector<int> cage(std::size_t(n * n), -1);
  std::map<std::int64_t, std::int64_t> sums;  // first cell -> sum
  for (std::size_t k = 0; k < p.Cages.size(); ++k) {
    const Cage& c = p.Cages[k];
    for (std::int64_t i : c.Cells)
      if (i >= 0 && i < n * n) cage[std::size_t(i)] = int(k);
    if (!c.Cells.empty()) sums[*std::min_element(c.Cells.begin(), c.Cells.end())] = c.Sum;
  }
  auto cageAt = [&](int i, int j) {
    return i < 0 || j < 0 || i >= n || j >= n ? -1 : cage[std::size_t(i) * std::size_t(n) + std::size_t(j)];
  };
  // Fine lines: Y between fine rows Y-1 and Y, X between fine columns X-1
  // and X (columns in document order, the leading one first).
  // A line between two table cells is drawn when either has it, so each
  // dash is written once, on the cell below it or after it: a killer board
  // is some thousand table cells, and this keeps its text a third smaller.
  // The outline never reaches the board's edge, so that cell is always there.
  auto across = [&](int y, int x0, int x1) {
    for (int x = std::max(0, x0); x < std::min(cols, x1); ++x) at(y, x)[kTop] = dashed(kTop);
  };
  auto down = [&](int x, int y0, int y1) {
    for (int y = std::max(0, y0); y < std::min(rows, y1); ++y) at(y, x)[kLeft] = dashed(kLeft);
  };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const int k = i * n + j, fr = i * kRowsPerCell, fc = j * kColsPerCell;
      // The board's own lines on the block's outer sides.
      for (int b = 0; b < kColsPerCell; ++b) {
        at(fr, fc + b)[kTop] = edge(kTop, i == 0 || regions[std::size_t(k)] != regions[std::size_t(k - n)]);
        if (i == n - 1) at(fr + kRowsPerCell - 1, fc + b)[kBottom] = edge(kBottom, true);
      }
      for (int a = 0; a < kRowsPerCell; ++a) {
        at(fr + a, fc)[kLeft] = edge(kLeft, j == 0 || regions[std::size_t(k)] != regions[std::size_t(k - 1)]);
        if (j == n - 1) at(fr + a, fc + kColsPerCell - 1)[kRight] = edge(kRight, true);
      }
      const int own = cage[std::size_t(k)];
      if (own < 0) continue;
      auto same = [&](int di, int dj) { return cageAt(i + di, j + dj) == own; };
      // An end of a stroke: short of the corner where the cage stops, on to
      // the block's side where it goes on, one strip past it where it turns.
      auto end = [&](int side, int sign, bool next, bool turn) {
        return !next ? side - sign : !turn ? side : side + sign;
      };
      if (!same(-1, 0)) across(fr + 1, end(fc, -1, same(0, -1), same(-1, -1)), end(fc + 3, 1, same(0, 1), same(-1, 1)));
      if (!same(1, 0)) across(fr + 3, end(fc, -1, same(0, -1), same(1, -1)), end(fc + 3, 1, same(0, 1), same(1, 1)));
      if (!same(0, -1)) down(fc + 1, end(fr, -1, same(-1, 0), same(-1, -1)), end(fr + 4, 1, same(1, 0), same(1, -1)));
      if (!same(0, 1)) down(fc + 2, end(fr, -1, same(-1, 0), same(-1, 1)), end(fr + 4, 1, same(1, 0), same(1, 1)));
    }
  }
  std::vector<int> columns;
  for (int j = 0; j < n; ++j) columns.insert(columns.end(), widths.begin(), widths.end());
  std::string s = tableStart(n * cell, columns);
  const int sumSize = halfPoints(sheet::kCageSum * sheet::kCageSumFont * cell / kTwipsPerMM);
  for (int fr = 0; fr < rows; ++fr) {
    const int i = fr / kRowsPerCell, a = fr % kRowsPerCell;
    s += rowStart(heights[std::size_t(a)]);
    for (int fc = 0; fc < cols; ++fc) {
      const int j = fc / kColsPerCell, b = fc % kColsPerCell;
      const std::size_t k = std::size_t(i) * std::size_t(n) + std::size_t(j);
      const int width = widths[std::size_t(b)];
      const Borders& bd = at(fr, fc);
      const bool inside = b == 1 && (a == 1 || a == 2);
      if (!inside) {
        s += tableCell(width, bd, "", "", "<w:p/>");
        continue;
      }
      const auto sum = sums.find(std::int64_t(k));
      if (sum == sums.end()) {
        // The inside is one cell, over the sum's line and the rest.
        s += tableCell(width, bd, a == 1 ? R"(<w:vMerge w:val="restart"/>)" : "<w:vMerge/>", "",
                       a == 1 ? paragraph(textOf(k), digit, font) : "<w:p/>");
      } else if (a == 1) {
        // Clear of the outline by half the inset, and by the width of the
        // line on the cell's right-hand side, which the printed board draws
        // inside the cell; indented on both sides, as readers differ in which
        // side of a cell in a right-to-left table they take for the right.
        const bool box = j > 0 && regions[k] != regions[k - 1];
        const std::string gap =
            std::to_string(inset / 2 + (j == 0 ? 0 : twips(box ? sheet::kBoxLine : sheet::kCellLine)));
        std::string para = R"(<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line=")" + std::to_string(sumLine) +
                           R"(" w:lineRule="exact"/><w:ind w:left=")" + gap + R"(" w:right=")" + gap +
                           R"("/><w:jc w:val="right"/></w:pPr>)" +
                           run(std::to_string(sum->second), sumSize, true, kInk, kSymbolFont) + "</w:p>";
        s += tableCell(width, bd, "", "", para);
      } else {
        s += tableCell(width, bd, "", "", paragraph(textOf(k), digit, font));
      }
    }
    s += "</w:tr>";
  }
  s += "</w:tbl>";
  return s;
}

}  // namespace

std::string boardTable(const Puzzle& p, double sideMM, double glyphMM, bool solution, std::string_view symbols) {
  const Shape shape = shapeForSize(p.Size);
  const int n = int(shape.N);
  const bool digits = symbols == kDigits;
  const SymbolSet* set = findSymbols(symbols);
  const bool boldGivens = !set || set->boldGivens;
  // As large as the printed board: Word draws the outer line on the cells'
  // edges, half of it outside them, so the cells share the side less one line.
  const int cell = twips((sideMM - kHeavyMM) / n);
  const int digit = halfPoints(glyphMM * (set ? set->scale : 1));
  const std::string_view font = digits ? "David" : kSymbolFont;
  const std::vector<std::int64_t> regions = regionsOf(p, shape);
  auto cellValue = [](const std::vector<std::int64_t>& v, std::size_t k) { return k < v.size() ? v[k] : 0; };
  auto textOf = [&](std::size_t k) {
    CellText t;
    if (std::int64_t given = cellValue(p.Grid, k); given != 0)
      t = {glyph(symbols, given), boldGivens, kInk};
    else if (solution)
      t = {glyph(symbols, cellValue(p.Solution, k)), false, kMuted};
    return t;
  };
  if (p.Variant == "killer") return cageTable(p, n, cell, regions, textOf, digit, font);

  // Right to left like the print page: the first cell of a row in document
  // order is column 0 at the right, and "left" in a cell's borders is its
  // leading, right-hand edge. The width keeps the board square where a reader
  // would otherwise stretch the table to the text width.
  std::string s = tableStart(n * cell, std::vector<int>(std::size_t(n), cell));
  const std::string shade =
      std::string(R"(<w:shd w:val="clear" w:color="auto" w:fill=")") + sheet::kDiagonalShade + R"("/>)";
  for (int i = 0; i < n; i++) {
    s += rowStart(cell);
    for (int j = 0; j < n; j++) {
      const std::size_t k = std::size_t(i) * n + j;
      const Borders borders{edge(kTop, i == 0 || regions[k] != regions[k - std::size_t(n)]),
                            edge(kLeft, j == 0 || regions[k] != regions[k - 1]), edge(kBottom, i == n - 1),
                            edge(kRight, j == n - 1)};
      s += tableCell(cell, borders, "", p.Variant == "x" && onDiagonal(n, i, j) ? std::string_view(shade) : "",
                     paragraph(textOf(k), digit, font));
    }
    s += "</w:tr>";
  }
  s += "</w:tbl>";
  return s;
}

namespace {

// A row of the sheet's table, exactly as high as from `top` to `bottom` (mm),
// so that every part of the sheet stands where the plan puts it.
std::string row(double top, double bottom, std::string_view cells) {
  std::string s = R"(<w:tr><w:trPr><w:trHeight w:val=")" + std::to_string(twips(bottom) - twips(top)) +
                  R"(" w:hRule="exact"/><w:cantSplit/></w:trPr>)";
  s += cells;
  s += "</w:tr>";
  return s;
}

std::string cell(int width, int span, std::string_view content, std::string_view align = "top") {
  std::string s = R"(<w:tc><w:tcPr><w:tcW w:w=")" + std::to_string(width) + R"(" w:type="dxa"/>)";
  if (span > 1) s += R"(<w:gridSpan w:val=")" + std::to_string(span) + R"("/>)";
  s += R"(<w:vAlign w:val=")";
  s += align;
  s += R"("/></w:tcPr>)";
  s += content.empty() ? "<w:p/>" : content;
  s += "</w:tc>";
  return s;
}

}  // namespace

void sheetXML(const Booklet& b, const SheetLayout& s, bool first, std::string& out) {
  // The columns of the sheet from the right: one per column of boards, as
  // wide as its widest board (or its share of the sheet), centred where the
  // plan centres them, with the gaps between as columns of their own.
  std::vector<double> centres(std::size_t(s.cols), 0), widths(std::size_t(s.cols), 0);
  for (std::size_t i = 0; i < s.boards.size(); ++i) {
    const BoardPlan& bp = s.boards[i];
    const std::size_t c = i % std::size_t(s.cols);
    centres[c] = bp.box.x + bp.box.w / 2;
    widths[c] = std::max(widths[c], bp.box.w);
  }
  const double track = (sheet::kContentW - sheet::kColumnGap * (s.cols - 1)) / s.cols;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    widths[c] = std::max(widths[c], track);
    if (centres[c] == 0)
      centres[c] = sheet::kPadSide + sheet::kContentW - double(c) * (track + sheet::kColumnGap) - track / 2;
  }
  std::vector<int> grid;  // twips, right to left
  double edge = centres[0] + widths[0] / 2;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    const double left = centres[c] - widths[c] / 2;
    if (c > 0) grid.push_back(twips(edge) - twips(left + widths[c])), edge = left + widths[c];
    grid.push_back(twips(edge) - twips(left));
    edge = left;
  }
  int total = 0;
  for (int g : grid) total += g;
  const int span = int(grid.size());

  out += thinPara(!first);
  // Centred on the sheet like the printed boards, the table may reach past
  // the text area's sides by what a board overflows its track.
  out +=
      R"(<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=")" + std::to_string(total) +
      R"(" w:type="dxa"/><w:jc w:val="center"/><w:tblBorders><w:top w:val="nil"/><w:left w:val="nil"/><w:bottom w:val="nil"/><w:right w:val="nil"/><w:insideH w:val="nil"/><w:insideV w:val="nil"/></w:tblBorders><w:tblLayout w:type="fixed"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="0" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="0" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblGrid>)";
  for (int g : grid) out += R"(<w:gridCol w:w=")" + std::to_string(g) + R"("/>)";
  out += "</w:tblGrid>";

  double y = double(kThinLine) / kTwipsPerMM;  // below the sheet's first, thin paragraph
  auto gap = [&](double to) {
    if (to - y > 0.05) out += row(y, to, cell(total, span, "", "center"));
    y = std::max(y, to);
  };
  gap(s.head.y);
  const double headingLine = sheet::kHeadingLine * s.headingFont;
  out +=
      row(y, s.head.bottom(),
          cell(total, span, exactPara(0, twips(headingLine), 0, run(s.heading, halfPoints(s.headingFont), true, kInk)),
               "center"));
  y = s.head.bottom();
  if (s.nameLine) {
    gap(s.nameLine->y);
    out += row(y, s.nameLine->bottom(),
               cell(total, span,
                    exactPara(0, twips(s.nameLine->h), 0, run(kNameLine, halfPoints(sheet::kNameFont), true, kInk)),
                    "bottom"));
    y = s.nameLine->bottom();
  }
  for (std::size_t r = 0; r * std::size_t(s.cols) < s.boards.size(); ++r) {
    const std::size_t from = r * std::size_t(s.cols), to = std::min(s.boards.size(), from + std::size_t(s.cols));
    double top = s.boards[from].label.box.y, bottom = 0;
    for (std::size_t i = from; i < to; ++i) {
      top = std::min(top, s.boards[i].label.box.y);
      bottom = std::max(bottom, s.boards[i].box.bottom());
    }
    gap(top);
    bottom = std::max(bottom, y + 1);
    std::string cells;
    for (std::size_t c = 0; c < std::size_t(s.cols); ++c) {
      if (c > 0) cells += cell(grid[2 * c - 1], 1, "", "center");  // the gap between two columns
      const std::size_t i = from + c;
      cells += cell(grid[2 * c], 1, i < to ? boardBlock(b, s.boards[i], y, s.solutions) : "");
    }
    out += row(y, bottom, cells);
    y = bottom;
  }
  out += "</w:tbl>";
}

std::string documentXML(const Booklet& b) {
  std::string s(kDecl);
  s += R"(<w:document xmlns:w=")";
  s += kWordNs;
  s += R"(" xmlns:r=")";
  s += kDocRelType;
  s += R"("><w:body>)";
  const SheetPlan plan = planSheets(b);
  for (std::size_t i = 0; i < plan.sheets.size(); ++i) sheetXML(b, plan.sheets[i], i == 0, s);
  // The body's last paragraph, after the last sheet's table.
  s += thinPara(false);
  const int side = twips(sheet::kSheetLeft), top = twips(sheet::kSheetTop);
  const int bottom =
      twips(sheet::kPaperH - sheet::kSheetTop - (plan.sheets.empty() ? sheet::kSheetH : plan.sheets[0].foot.y));
  const int footer = twips(kFooterFromBottom);
  s += R"(<w:sectPr><w:footerReference w:type="default" r:id="rIdFooter"/><w:pgSz w:w=")" +
       std::to_string(twips(sheet::kPaperW)) + R"(" w:h=")" + std::to_string(twips(sheet::kPaperH)) +
       R"("/><w:pgMar w:top=")" + std::to_string(top) + R"(" w:right=")" + std::to_string(side) + R"(" w:bottom=")" +
       std::to_string(bottom) + R"(" w:left=")" + std::to_string(side) + R"(" w:header="400" w:footer=")" +
       std::to_string(footer) + R"(" w:gutter="0"/><w:bidi/></w:sectPr>)";
  s += "</w:body></w:document>";
  return s;
}

std::string footerXML() {
  const std::string emu = std::to_string(std::lround(sheet::kFootH * kEmuPerMM));

  std::string emblem = R"(<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx=")" + emu +
                       R"(" cy=")" + emu + R"("/><wp:docPr id="1" name="Pelmorin"/>)";
  emblem += tag("a:graphic", std::string(R"( xmlns:a=")") + std::string(kMainNs) + R"(")");
  emblem += tag("a:graphicData", std::string(R"( uri=")") + std::string(kPictureNs) + R"(")");
  emblem += tag("pic:pic", std::string(R"( xmlns:pic=")") + std::string(kPictureNs) + R"(")");
  emblem +=
      R"(<pic:nvPicPr><pic:cNvPr id="1" name="emblem.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rIdEmblem"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx=")" +
      emu + R"(" cy=")" + emu + R"("/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr>)";
  emblem += "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";

  std::string s(kDecl);
  s += R"(<w:ftr xmlns:w=")";
  s += kWordNs;
  s += R"(" xmlns:r=")";
  s += kDocRelType;
  s += R"(" xmlns:wp=")";
  s += kDrawingNs;
  s += R"(">)";
  // The footer as printed: the emblem and the credit in one centred row.
  s += R"(<w:p><w:pPr><w:bidi/><w:spacing w:before="0" w:after="0" w:line=")" + std::to_string(twips(sheet::kFootH)) +
       R"(" w:lineRule="exact"/><w:jc w:val="center"/></w:pPr>)";
  s += emblem;
  s += run("  ", halfPoints(sheet::kFootFont), false, kMuted);
  s += run(creditLine(), halfPoints(sheet::kFootFont), false, kMuted);
  s += "</w:p></w:ftr>";
  return s;
}

}  // namespace docx

namespace {

std::string contentTypes() {
  return std::string(docx::kDecl) +
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/><Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/></Types>)";
}

struct Rel {
  std::string_view id, type, target;
};

std::string relationships(std::initializer_list<Rel> rels) {
  std::string s(docx::kDecl);
  s += R"(<Relationships xmlns=")";
  s += docx::kRelsNs;
  s += R"(">)";
  for (const Rel& r : rels) {
    s += R"(<Relationship Id=")";
    s += r.id;
    s += R"(" Type=")";
    s += r.type;
    s += R"(" Target=")";
    s += r.target;
    s += R"("/>)";
  }
  s += "</Relationships>";
  return s;
}

std::string coreXML(const std::string& title) {
  return std::string(docx::kDecl) +
         R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>)" +
         title + "</dc:title><dc:creator>Kavrilon של Pelmorin</dc:creator></cp:coreProperties>";
}

}  // namespace

Error buildDocx(const Booklet& b, std::string& out) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string title = docx::escape(fileName(b.Title));
  const std::pair<const char*, std::string> parts[] = {
      {"[Content_Types].xml", contentTypes()},
      {"_rels/.rels", relationships({{"rId1", rel + "officeDocument", "word/document.xml"},
                                     {"rId2",
                                      "http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                                      "core-properties",
                                      "docProps/core.xml"}})},
      {"docProps/core.xml", coreXML(title)},
      {"word/_rels/document.xml.rels", relationships({{"rIdFooter", rel + "footer", "footer1.xml"}})},
      {"word/_rels/footer1.xml.rels", relationships({{"rIdEmblem", rel + "image", "media/emblem.png"}})},
      {"word/document.xml", docx::documentXML(b)},
      {"word/footer1.xml", docx::footerXML()},
      {"word/media/emblem.png", std::string(assets::emblemPng)},
  };
  ZipWriter zip;
  for (const auto& [name, text] : parts)
    if (Error e = zip.add(name, text)) return e;
  if (Error e = zip.close()) return e;
  out = zip.bytes();
  return std::nullopt;
}

}  // namespace kv
