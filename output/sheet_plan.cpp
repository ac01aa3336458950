#include "output/sheet_plan.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/catalogue.h"

namespace kv {

using namespace sheet;

namespace {

// Board side per layout (boards to a sheet), where the sheet has room for it.
double layoutSide(int layout) {
  switch (layout) {
    case 1: return 170;
    case 2: return 118;
    case 4: return 86;
    case 6: return 76;
    default: return 52;  // 12, solution sheets only
  }
}
int columnsOf(int layout) { return layout <= 2 ? 1 : layout <= 6 ? 2 : 3; }

constexpr double kHeadGap = 3;  // between logo and title, and below the head
constexpr double kNameAbove = 1, kNameBelow = 4, kNameH = 7.28;
constexpr double kFootGap = 3;  // above the footer
// The credit's line box inside the footer row.
constexpr double kCreditTop = 1.16, kCreditH = 3.18;
constexpr double kHeadingStep = kHeadingFont / 64;
constexpr double kClearance = 1.5;                           // paper between a board and any text
constexpr double kPuzzleGlyph = 0.58, kSolutionGlyph = 0.5;  // of a cell
constexpr double kLabelFontPerSide = 1.0 / 22, kLabelFontMin = 3.2;
constexpr double kLabelPill = 0.986, kLabelPillExtra = 0.2;  // a label's height with its pill, for its size
constexpr double kLabelEm = 9.5;                             // a label's width with its pill, in its size
constexpr double kLabelCodeEms =
    2.25;                             // the room for a code within kLabelEm: six digits; a longer one widens the label
constexpr double kSearchStep = 0.01;  // how close the shrinking of boards gets

// Advance widths of the heading's face (bold, in thousandths of its size) for
// printable ASCII and the Hebrew letters, to tell how many lines a title
// takes; anything else counts as an average letter.
constexpr std::array<short, 95> kAscii{250, 333, 555, 500, 500, 1000, 833, 278,  333, 333, 500, 570, 250, 333, 250, 278,
                                       500, 500, 500, 500, 500, 500,  500, 500,  500, 500, 333, 333, 570, 570, 570, 500,
                                       930, 722, 667, 722, 722, 667,  611, 778,  778, 389, 500, 778, 667, 944, 722, 778,
                                       611, 778, 722, 556, 667, 722,  722, 1000, 722, 722, 667, 333, 278, 333, 581, 500,
                                       333, 500, 556, 444, 556, 444,  333, 500,  556, 278, 333, 556, 278, 833, 556, 500,
                                       556, 556, 444, 389, 333, 556,  500, 722,  500, 500, 444, 394, 220, 394, 520};
constexpr std::array<short, 27> kHebrew{642, 482, 330, 481, 575, 256, 279, 592, 604, 262, 491, 489, 468, 624,
                                        593, 255, 325, 569, 566, 518, 544, 521, 524, 535, 491, 708, 610};
constexpr int kOtherWidth = 560;

// The title's width at size 1, from its UTF-8 text.
double textEms(const std::string& s) {
  double ems = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    std::size_t len = 1;
    if (c >= 0xF0)
      cp = c & 0x07, len = 4;
    else if (c >= 0xE0)
      cp = c & 0x0F, len = 3;
    else if (c >= 0xC0)
      cp = c & 0x1F, len = 2;
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
      cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    if (cp >= 32 && cp < 127)
      ems += kAscii[cp - 32] / 1000.0;
    else if (cp >= 0x5D0 && cp <= 0x5EA)
      ems += kHebrew[cp - 0x5D0] / 1000.0;
    else
      ems += kOtherWidth / 1000.0;
  }
  return ems;
}

// The heading: one line at its size, or two, smaller where even two would not
// hold it. The print page keeps the title inside this box should its fonts
// run wider than these widths.
void planHeading(SheetLayout& s) {
  const double room = kContentW - kLogo - kHeadGap;
  const double ems = textEms(s.heading);
  s.headingFont = kHeadingFont;
  s.headingLines = ems * kHeadingFont <= room ? 1 : 2;
  // Too wide for two lines: the largest size, in steps of a 64th of the
  // heading's own, at which two full lines would hold it. Where words break,
  // the print page takes further steps down; this is the size it starts from.
  if (ems * kHeadingFont > 2 * room) s.headingFont = std::floor(2 * room / ems / kHeadingStep) * kHeadingStep;
  const double h = s.headingLines * kHeadingLine * s.headingFont;
  const double w = std::min(room, ems * s.headingFont);
  s.head = {kPadSide, kPadTop, kContentW, std::max(kLogo, h)};
  // Logo and title stand centred together, the logo on the right.
  const double left = kSheetW / 2 - (w + kHeadGap + kLogo) / 2;
  s.headingBox = {left, s.head.y + (s.head.h - h) / 2, w, h};
  s.logo = {left + w + kHeadGap, s.head.y + (s.head.h - kLogo) / 2, kLogo, kLogo};
}

std::string sizeName(std::int64_t n) { return std::to_string(n) + "×" + std::to_string(n); }

double apart(const Box& a, const Box& b) {
  return std::hypot(std::max({0.0, a.x - b.right(), b.x - a.right()}),
                    std::max({0.0, a.y - b.bottom(), b.y - a.bottom()}));
}
bool overlap(const Box& a, const Box& b) {
  return std::min(a.right(), b.right()) - std::max(a.x, b.x) > 0.01 &&
         std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y) > 0.01;
}

// The grid of a sheet: where its tracks stand.
struct Grid {
  double top = 0, rowH = 0, colW = 0;
  int rows = 0, cols = 0;
  double centreX(int col) const {  // columns count from the right
    return kPadSide + kContentW - col * (colW + kColumnGap) - colW / 2;
  }
  double rowTop(int row) const { return top + row * (rowH + kRowGap); }
};

// Places the sheet's boards at `side` (a 9x9 board's; the others by their
// print scale), each with its label centred in its track.
void place(SheetLayout& s, const Grid& g, double side) {
  for (std::size_t i = 0; i < s.boards.size(); ++i) {
    BoardPlan& b = s.boards[i];
    const int row = int(i) / g.cols, col = int(i) % g.cols;
    const double own = side * b.box.w;  // box.w holds the print scale until placed
    const double itemH = b.label.box.h + kLabelGap + own;
    const double top = g.rowTop(row) + (g.rowH - itemH) / 2, cx = g.centreX(col);
    b.label.box.x = cx - b.label.box.w / 2;
    b.label.box.y = top;
    b.box = {cx - own / 2, top + b.label.box.h + kLabelGap, own, own};
  }
}

// Whether every part of the sheet is on it and apart from the others, with
// paper between each board and any text.
bool clear(const SheetLayout& s, const Box& credit) {
  std::vector<Box> boards, text{s.headingBox, credit}, pictures{s.logo};
  if (s.nameLine) text.push_back(*s.nameLine);
  for (const BoardPlan& b : s.boards) boards.push_back(b.box), text.push_back(b.label.box);
  std::vector<Box> all = boards;
  all.insert(all.end(), text.begin(), text.end());
  all.insert(all.end(), pictures.begin(), pictures.end());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Box& a = all[i];
    if (a.x < -0.01 || a.y < -0.01 || a.right() > kSheetW + 0.01 || a.bottom() > kSheetH + 0.01) return false;
    for (std::size_t j = i + 1; j < all.size(); ++j)
      if (overlap(a, all[j])) return false;
  }
  for (const Box& b : boards)
    for (const Box& t : text)
      if (apart(b, t) < kClearance) return false;
  return true;
}

// The layout's side where the sheet is clear at it; otherwise the largest
// side, to kSearchStep, at which it is.
double fit(SheetLayout& s, const Grid& g, double side, const Box& credit) {
  std::vector<double> scales;
  for (const BoardPlan& b : s.boards) scales.push_back(b.box.w);
  auto clearAt = [&](double trial) {
    for (std::size_t i = 0; i < s.boards.size(); ++i) s.boards[i].box.w = scales[i];
    place(s, g, trial);
    return clear(s, credit);
  };
  double best = side;
  if (!clearAt(side)) {
    double lo = side / 2, hi = side;
    while (hi - lo > kSearchStep) {
      const double mid = (lo + hi) / 2;
      (clearAt(mid) ? lo : hi) = mid;
    }
    best = lo;
  }
  for (std::size_t i = 0; i < s.boards.size(); ++i) s.boards[i].box.w = scales[i];
  return best;
}

// One series of sheets (the puzzles, or their solutions), `layout` to a sheet;
// all boards of a series share one side, the largest that every sheet has room for.
void planSeries(const Booklet& b, int layout, bool solutions, std::vector<SheetLayout>& out) {
  const double side = layoutSide(layout);
  const int cols = columnsOf(layout), rows = layout / cols;
  const double font = std::max(kLabelFontMin, side * kLabelFontPerSide);
  const std::string heading = solutions ? "פתרונות" : b.Title.empty() ? "סודוקו" : b.Title;
  const Box foot{kPadSide, kSheetH - kPadBottom - kFootH, kContentW, kFootH};
  // Full width: the credit's own width depends on the maker's address.
  const Box credit{kPadSide, foot.y + kCreditTop, kContentW, kCreditH};
  const std::size_t first = out.size();
  std::vector<Grid> grids;
  double least = side;
  for (std::size_t k = 0; k < b.Puzzles.size(); k += std::size_t(layout)) {
    SheetLayout s;
    s.solutions = solutions;
    s.layout = layout;
    s.rows = rows;
    s.cols = cols;
    s.heading = heading;
    s.foot = foot;
    planHeading(s);
    double top = s.head.bottom() + kHeadGap;
    if (b.NameLine && !solutions) {
      s.nameLine = Box{kPadSide, top + kNameAbove, kContentW, kNameH};
      top = s.nameLine->bottom() + kNameBelow;
    }
    Grid g;
    g.top = top;
    g.rows = rows;
    g.cols = cols;
    g.rowH = (foot.y - kFootGap - top - kRowGap * (rows - 1)) / rows;
    g.colW = (kContentW - kColumnGap * (cols - 1)) / cols;
    for (std::size_t i = k; i < std::min(b.Puzzles.size(), k + std::size_t(layout)); ++i) {
      const Puzzle& p = b.Puzzles[i];
      const BoardKind& kind = boardKind(p.Size);
      BoardPlan bp;
      bp.puzzle = i;
      bp.number = int(i) + 1;
      bp.symbols = std::string(boardSymbols(b, p));
      bp.box.w = kind.printScale;
      LabelPlan& l = bp.label;
      l.font = font;
      l.text = "סודוקו " + std::to_string(bp.number);
      if (b.ShowLevels) l.pill = levelName(p.Level) + (p.Size != kShape9.N ? " · " + sizeName(p.Size) : "");
      if (!solutions) l.code = p.Code;
      l.box.h = l.pill.empty() ? font : std::max(font, kLabelPill * font + kLabelPillExtra);
      l.box.w =
          font * ((l.pill.empty() ? kLabelEm / 2 : kLabelEm) + std::max(0.0, kCode * textEms(l.code) - kLabelCodeEms));
      s.boards.push_back(std::move(bp));
    }
    least = std::min(least, fit(s, g, side, credit));
    grids.push_back(g);
    out.push_back(std::move(s));
  }
  for (std::size_t i = first; i < out.size(); ++i) {
    SheetLayout& s = out[i];
    place(s, grids[i - first], least);
    for (BoardPlan& bp : s.boards) {
      const std::int64_t n = boardKind(b.Puzzles[bp.puzzle].Size).shape.N;
      bp.glyph = bp.box.w / double(n) * (solutions ? kSolutionGlyph : kPuzzleGlyph);
    }
  }
}

ojson box(const Box& b) { return ojson{{"x", b.x}, {"y", b.y}, {"w", b.w}, {"h", b.h}}; }

}  // namespace

int solutionLayout(std::int64_t perPage) { return perPage == 1 ? 4 : perPage == 2 ? 6 : 12; }

SheetPlan planSheets(const Booklet& b) {
  SheetPlan plan;
  if (!validLayout(b.PerPage)) return plan;
  planSeries(b, int(b.PerPage), false, plan.sheets);
  if (b.Solutions) planSeries(b, solutionLayout(b.PerPage), true, plan.sheets);
  return plan;
}

ojson toJson(const SheetPlan& plan) {
  ojson sheets = ojson::array();
  for (const SheetLayout& s : plan.sheets) {
    ojson boards = ojson::array();
    for (const BoardPlan& b : s.boards) {
      ojson label = ojson::object();
      label["box"] = box(b.label.box);
      label["font"] = b.label.font;
      label["pillFont"] = b.label.font * kPill;
      label["codeFont"] = b.label.font * kCode;
      label["text"] = b.label.text;
      label["pill"] = b.label.pill;
      label["code"] = b.label.code;
      ojson j = ojson::object();
      j["puzzle"] = b.puzzle;
      j["number"] = b.number;
      j["box"] = box(b.box);
      j["glyph"] = b.glyph;
      j["symbols"] = b.symbols;
      j["label"] = std::move(label);
      boards.push_back(std::move(j));
    }
    ojson j = ojson::object();
    j["solutions"] = s.solutions;
    j["layout"] = s.layout;
    j["heading"] = s.heading;
    j["headingBox"] = box(s.headingBox);
    j["headingFont"] = s.headingFont;
    j["headingLines"] = s.headingLines;
    j["head"] = box(s.head);
    j["logo"] = box(s.logo);
    j["nameLine"] = s.nameLine ? box(*s.nameLine) : ojson();
    j["boards"] = std::move(boards);
    j["foot"] = box(s.foot);
    sheets.push_back(std::move(j));
  }
  ojson j = ojson::object();
  // The sheet: the printable area of the paper, and where it stands on it.
  j["sheet"] = ojson{{"w", kSheetW}, {"h", kSheetH}, {"left", kSheetLeft}, {"top", kSheetTop}};
  // The size a title shrinks from, in 64ths, where its words break.
  j["headingFont"] = kHeadingFont;
  j["lines"] = ojson{{"edge", kEdgeLine}, {"line", kCellLine}, {"box", kBoxLine}};
  j["sheets"] = std::move(sheets);
  return j;
}

}  // namespace kv
