// Every board kind the program knows, once: its shape, the levels it offers,
// the symbol sets it can show, how large it prints and whether it can be typed
// in. The engine's fixed-size code, the records' validation, the Word writer,
// the print page and the main page all read it; adding a board kind is a row
// here and the engine code that row needs (its level table).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

using UnitList = std::vector<std::vector<std::int64_t>>;

// The geometry of one board: N digits per unit, boxes of BR rows by BC columns.
struct Shape {
  std::int64_t N = 9;   // side, digits, cells per unit, boxes
  std::int64_t BR = 3;  // rows per box
  std::int64_t BC = 3;  // columns per box

  constexpr std::int64_t box(std::int64_t r, std::int64_t c) const { return r / BR * (N / BC) + c / BC; }
  // Fresh lists, owned by the caller.
  UnitList units() const;  // rows, columns, boxes; box cells ascending
  UnitList peers() const;  // per cell: every other cell of its row, column or box, ascending
};

// A level as the user sees it; its generator table row (givens, grades) is the
// engine's, per board.
struct LevelKind {
  std::string_view id;
  std::string_view name;  // Hebrew
};
// Easiest first: the order the panel, the labels and the boards' lists use.
inline constexpr std::array<LevelKind, 4> kLevels{{
    {"easy", "קל"},
    {"medium", "בינוני"},
    {"hard", "קשה"},
    {"expert", "מומחה"},
}};

inline constexpr std::size_t kMaxDigits = 9;
// How a booklet shows its digits; the grids keep their digits whatever the set.
struct SymbolSet {
  std::string_view id;
  std::array<std::string_view, kMaxDigits> glyphs;  // digit d at d - 1; empty past the set's end
  // A glyph's size as a share of a digit's: Arial's shapes stand smaller in
  // their em than digits, and are brought to about a digit's height.
  double scale = 1;
  bool boldGivens = true;  // a bold shape is only a blot

  constexpr std::int64_t size() const {
    std::int64_t n = 0;
    while (n < std::int64_t(kMaxDigits) && !glyphs[std::size_t(n)].empty()) ++n;
    return n;
  }
};
inline constexpr std::string_view kDigits = "digits";
// The shapes are all in the WGL4 set that Arial has on every Windows and its
// metric twin has in LibreOffice, so a Word file shows them as text.
inline constexpr std::array<SymbolSet, 3> kSymbolSets{{
    {kDigits, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    {"letters", {"א", "ב", "ג", "ד", "ה", "ו", "ז", "ח", "ט"}},
    // circle, square, triangle, heart, diamond, club
    {"shapes", {"\u25CF", "\u25A0", "\u25B2", "\u2665", "\u2666", "\u2663"}, 1.35, false},
}};

// The rules a board may play by beyond rows, columns and boxes. A puzzle
// names its variant; every existing puzzle, request and draft without one is
// classic. `sizes` are the boards that offer it, in the panel's order.
struct VariantKind {
  std::string_view id;
  std::string_view name;              // Hebrew, the panel's button
  std::string_view rule;              // Hebrew, one line under the buttons
  std::array<std::int64_t, 3> sizes;  // 0 past the end
  bool digitsOnly;                    // sums are read in digits, whatever the booklet's symbols
  bool typeIn;                        // can be typed in: its rules need nothing drawn but digits

  constexpr bool offers(std::int64_t size) const {
    for (std::int64_t n : sizes)
      if (n != 0 && n == size) return true;
    return false;
  }
};
inline constexpr std::string_view kClassic = "classic";
// No x on 4x4: the diagonals leave 48 complete grids (two, up to relabelling
// the digits), and at the easy level's 10 givens the rows, columns and boxes
// alone decide every such puzzle, so the diagonals would be drawn for nothing.
// Jigsaw on 4x4 keeps hundreds of region layouts, each puzzle needing them.
inline constexpr std::array<VariantKind, 4> kVariants{{
    {kClassic, "קלאסי", "בכל שורה, בכל עמודה ובכל ריבוע כל סימן מופיע פעם אחת.", {9, 6, 4}, false, true},
    {"x", "אלכסונים", "כמו בסודוקו הקלאסי, וגם בכל אחד משני האלכסונים כל סימן מופיע פעם אחת.", {9, 6, 0}, false, true},
    {"jigsaw",
     "אזורים",
     "במקום ריבועים יש אזורים בצורות שונות: בכל שורה, בכל עמודה ובכל אזור כל סימן מופיע פעם אחת.",
     {9, 6, 4},
     false,
     false},
    {"killer",
     "כלובים",
     "כמו בסודוקו הקלאסי, וגם סכום המספרים בכל כלוב מקווקו הוא המספר שבפינתו, בלי מספר שחוזר בכלוב.",
     {9, 6, 4},
     true,
     false},
}};

constexpr const VariantKind* findVariant(std::string_view id) {
  for (const VariantKind& v : kVariants)
    if (v.id == id) return &v;
  return nullptr;
}

struct BoardKind {
  Shape shape;
  std::array<std::string_view, kLevels.size()> levels;       // ids it offers, easiest first; empty past the end
  std::array<std::string_view, kSymbolSets.size()> symbols;  // sets it can show; empty past the end
  double printScale;  // its side on paper, as a share of a 9x9 board's side in the same layout
  bool typeIn;        // whether a puzzle of this board can be typed in: cell by cell, or one pasted line of N*N

  constexpr std::int64_t cells() const { return shape.N * shape.N; }
  constexpr bool offers(std::string_view level) const {
    for (std::string_view l : levels)
      if (!l.empty() && l == level) return true;
    return false;
  }
  constexpr bool shows(std::string_view set) const {
    for (std::string_view s : symbols)
      if (!s.empty() && s == set) return true;
    return false;
  }
};

// In the panel's order. The first is the board of any size from outside that
// no board has.
inline constexpr std::array<BoardKind, 3> kBoards{{
    {{9, 3, 3}, {"easy", "medium", "hard", "expert"}, {kDigits, "letters"}, 1, true},
    // Boxes 2 rows tall, 3 columns wide; no expert level for children.
    {{6, 2, 3}, {"easy", "medium", "hard"}, {kDigits, "letters", "shapes"}, 0.92, true},
    // The youngest children's board.
    {{4, 2, 2}, {"easy", "medium"}, {kDigits, "letters", "shapes"}, 0.8, true},
}};

inline constexpr Shape kShape9 = kBoards[0].shape;
inline constexpr Shape kShape6 = kBoards[1].shape;
inline constexpr Shape kShape4 = kBoards[2].shape;

// The board of exactly this size; none for a size that no board has.
constexpr const BoardKind* findBoard(std::int64_t size) {
  for (const BoardKind& b : kBoards)
    if (b.shape.N == size) return &b;
  return nullptr;
}
constexpr std::optional<Shape> boardOfSize(std::int64_t size) {
  if (const BoardKind* b = findBoard(size)) return b->shape;
  return std::nullopt;
}
// A size from outside: a board's size is that board; every other size the first.
constexpr const BoardKind& boardKind(std::int64_t size) {
  const BoardKind* b = findBoard(size);
  return b ? *b : kBoards[0];
}
constexpr Shape shapeForSize(std::int64_t size) { return boardKind(size).shape; }

constexpr const SymbolSet* findSymbols(std::string_view id) {
  for (const SymbolSet& s : kSymbolSets)
    if (s.id == id) return &s;
  return nullptr;
}
// What a board of this size shows in a booklet of `symbols`: that set where the
// board can show it, digits otherwise, so that no board mixes two sets.
// A variant whose rules are sums shows digits whatever the booklet's set.
constexpr std::string_view symbolsFor(std::int64_t size, std::string_view symbols,
                                      std::string_view variant = kClassic) {
  const VariantKind* v = findVariant(variant);
  if (v && v->digitsOnly) return kDigits;
  return boardKind(size).shows(symbols) ? symbols : kDigits;
}
// The text of digit d in set `symbols`; the digit itself where the set has none.
std::string glyph(std::string_view symbols, std::int64_t d);

// Level id -> Hebrew name; its keys are the known level ids, whatever the board.
const std::map<std::string, std::string>& levelNames();
// The Hebrew name of a level id; the id itself for one that is not known.
std::string levelName(std::string_view id);

}  // namespace kv
