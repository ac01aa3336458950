#include "output/docx.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/catalogue.h"
#include "output/templates.h"
#include "web/assets.h"

namespace {

// ---- reading the package back with zlib alone -------------------------------

struct Entry {
  std::string name, data;
  int method = -1;
  unsigned localTime = 1, localDate = 1, centralTime = 1, centralDate = 1;
};

unsigned u16(const std::string& s, std::size_t at) {
  return (unsigned char)s.at(at) | (unsigned char)s.at(at + 1) << 8;
}
std::uint32_t u32(const std::string& s, std::size_t at) { return u16(s, at) | std::uint32_t(u16(s, at + 2)) << 16; }

std::string inflateRaw(const std::string& in, std::size_t size) {
  std::string out(size, '\0');
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = (Bytef*)in.data();
  z.avail_in = uInt(in.size());
  z.next_out = (Bytef*)out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.total_out, size);
  inflateEnd(&z);
  return out;
}

// Walks the central directory from the end record, and each entry's local
// header from there, checking that both agree and the CRC holds.
std::vector<Entry> unzip(const std::string& zip) {
  std::vector<Entry> out;
  EXPECT_GE(zip.size(), 22u);
  std::size_t end = zip.size() - 22;
  EXPECT_EQ(u32(zip, end), 0x06054b50u);
  unsigned count = u16(zip, end + 10);
  std::size_t cd = u32(zip, end + 16);
  EXPECT_EQ(cd + u32(zip, end + 12), end);
  for (unsigned i = 0; i < count; i++) {
    EXPECT_EQ(u32(zip, cd), 0x02014b50u);
    Entry e;
    e.method = int(u16(zip, cd + 10));
    e.centralTime = u16(zip, cd + 12);
    e.centralDate = u16(zip, cd + 14);
    std::uint32_t crc = u32(zip, cd + 16), packed = u32(zip, cd + 20), size = u32(zip, cd + 24);
    std::size_t nameLen = u16(zip, cd + 28), extra = u16(zip, cd + 30), comment = u16(zip, cd + 32);
    std::size_t local = u32(zip, cd + 42);
    e.name = zip.substr(cd + 46, nameLen);
    cd += 46 + nameLen + extra + comment;

    EXPECT_EQ(u32(zip, local), 0x04034b50u);
    EXPECT_EQ(u16(zip, local + 8), unsigned(e.method));
    e.localTime = u16(zip, local + 10);
    e.localDate = u16(zip, local + 12);
    EXPECT_EQ(u32(zip, local + 14), crc);
    EXPECT_EQ(u32(zip, local + 18), packed);
    EXPECT_EQ(u32(zip, local + 22), size);
    std::size_t at = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
    EXPECT_EQ(zip.substr(local + 30, nameLen), e.name);
    e.data = inflateRaw(zip.substr(at, packed), size);
    EXPECT_EQ(crc32(0, (const Bytef*)e.data.data(), uInt(e.data.size())), crc) << e.name;
    out.push_back(e);
  }
  return out;
}

// ---- booklets -----------------------------------------------------------------

// A valid 9x9 or 6x6 puzzle: the solution is a shifted pattern, the grid keeps
// every other cell, so each board has given and empty cells.
kv::Puzzle puzzle(int n, const std::string& level = "easy") {
  kv::Puzzle p;
  p.Size = n;
  p.Level = level;
  int br = n == 9 ? 3 : 2, bc = n == 4 ? 2 : 3;
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++) {
      int d = (r % br * bc + r / br + c) % n + 1;
      p.Solution.push_back(d);
      p.Grid.push_back((r + c) % 2 == 0 ? d : 0);
    }
  return p;
}

kv::Booklet booklet(int count, int perPage, bool solutions, int size = 9, std::string title = "חוברת") {
  kv::Booklet b;
  b.Title = std::move(title);
  b.PerPage = perPage;
  b.Solutions = solutions;
  for (int i = 0; i < count; i++) b.Puzzles.push_back(puzzle(size));
  return b;
}

std::vector<Entry> package(const kv::Booklet& b) {
  std::string bytes;
  EXPECT_EQ(kv::buildDocx(b, bytes), std::nullopt);
  return unzip(bytes);
}

const std::string& part(const std::vector<Entry>& es, const std::string& name) {
  for (const Entry& e : es)
    if (e.name == name) return e.data;
  static const std::string none;
  ADD_FAILURE() << "no entry " << name;
  return none;
}

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) n++;
  return n;
}

// The board tables of a document, in order: the tables with borders (the
// sheets' tables, which hold the boards, have none, and a board holds no table).
std::vector<std::string> boards(const std::string& doc) {
  std::vector<std::string> out;
  for (std::size_t at = doc.find("<w:tbl>"); at != std::string::npos; at = doc.find("<w:tbl>", at + 1)) {
    std::string props = doc.substr(at, doc.find("</w:tblPr>", at) - at);
    if (props.find("<w:tblBorders>") == std::string::npos)
      out.push_back(doc.substr(at, doc.find("</w:tbl>", at) + 8 - at));
  }
  return out;
}

// ---- the package --------------------------------------------------------------

TEST(Docx, EightEntriesInOrderDeflatedWithoutDates) {
  auto es = package(booklet(3, 2, true));
  const char* names[] = {
      "[Content_Types].xml",         "_rels/.rels",       "docProps/core.xml", "word/_rels/document.xml.rels",
      "word/_rels/footer1.xml.rels", "word/document.xml", "word/footer1.xml",  "word/media/emblem.png"};
  ASSERT_EQ(es.size(), 8u);
  for (std::size_t i = 0; i < 8; i++) {
    EXPECT_EQ(es[i].name, names[i]);
    EXPECT_EQ(es[i].method, 8) << names[i];
    EXPECT_EQ(es[i].localTime + es[i].localDate + es[i].centralTime + es[i].centralDate, 0u) << names[i];
  }
  EXPECT_EQ(es[0].data.size(), 721u);
  EXPECT_EQ(es[1].data.size(), 442u);
  EXPECT_EQ(es[3].data.size(), 288u);
  EXPECT_EQ(es[4].data.size(), 292u);
  EXPECT_EQ(es[7].data, std::string(kv::assets::emblemPng));
  for (std::size_t i = 0; i < 7; i++) {
    EXPECT_EQ(es[i].data.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><", 0), 0u) << names[i];
    EXPECT_EQ(es[i].data.find('\n'), std::string::npos) << names[i];
  }
  EXPECT_NE(es[3].data.find(
                "Id=\"rIdFooter\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
                "Target=\"footer1.xml\""),
            std::string::npos);
  EXPECT_NE(es[4].data.find(
                "Id=\"rIdEmblem\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                "Target=\"media/emblem.png\""),
            std::string::npos);
}

TEST(Docx, SameBookletSameBytes) {
  std::string a, b;
  ASSERT_EQ(kv::buildDocx(booklet(7, 4, true), a), std::nullopt);
  ASSERT_EQ(kv::buildDocx(booklet(7, 4, true), b), std::nullopt);
  EXPECT_EQ(a, b);
  ASSERT_EQ(kv::buildDocx(booklet(7, 4, false), b), std::nullopt);
  EXPECT_NE(a, b);
}

// ---- titles -------------------------------------------------------------------

struct TitleCase {
  std::string title, heading, core;
};

TEST(Docx, TitleInHeadingAndCoreProperties) {
  const std::string sixty(60, 'x');
  const TitleCase cases[] = {
      {"", "סודוקו", "סודוקו"},
      {"   ", "   ", "סודוקו"},
      {"A&B'C<D>\"E", "A&amp;B&#39;C&lt;D&gt;&#34;E", "A&amp;B&#39;CDE"},
      {sixty + "0123456789", sixty + "0123456789", sixty},
      // XML cannot carry these; they would make Word refuse the file.
      {"a\x01"
       "b\xEF\xBF\xBF",
       "ab", "ab"},
  };
  for (const TitleCase& c : cases) {
    auto es = package(booklet(1, 1, false, 9, c.title));
    EXPECT_NE(part(es, "word/document.xml").find("<w:t xml:space=\"preserve\">" + c.heading + "</w:t>"),
              std::string::npos)
        << c.title;
    EXPECT_EQ(part(es, "docProps/core.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
              "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
                  c.core + "</dc:title><dc:creator>Kavrilon של Pelmorin</dc:creator></cp:coreProperties>")
        << c.title;
  }
}

// ---- runs ---------------------------------------------------------------------

TEST(Docx, RunFormatAndEveryRunRightToLeft) {
  EXPECT_EQ(kv::docx::run("a\"b", 22, true, "0B1D49"),
            "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"David\"/><w:b/><w:bCs/>"
            "<w:color w:val=\"0B1D49\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:rtl/></w:rPr>"
            "<w:t xml:space=\"preserve\">a&#34;b</w:t></w:r>");
  EXPECT_EQ(kv::docx::run("7", 16, false, "6B7280"),
            "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"David\"/>"
            "<w:color w:val=\"6B7280\"/><w:sz w:val=\"16\"/><w:szCs w:val=\"16\"/><w:rtl/></w:rPr>"
            "<w:t xml:space=\"preserve\">7</w:t></w:r>");
  auto es = package(booklet(5, 4, true));
  for (const char* name : {"word/document.xml", "word/footer1.xml"}) {
    const std::string& xml = part(es, name);
    // Runs with text all go through `run`; the page break run has no properties.
    EXPECT_EQ(count(xml, "<w:rPr>"), count(xml, "<w:rtl/></w:rPr>")) << name;
    EXPECT_EQ(count(xml, "<w:rPr>"), count(xml, "<w:t xml:space=\"preserve\">")) << name;
  }
}

// ---- boards -------------------------------------------------------------------

// Word's boards are the printed boards: a board of the printed side (the
// layout's, times the board's print scale) has cells that share that side
// less the outer line that Word draws half outside them, and digits of the printed size, 0.58 of a cell
// on puzzle sheets and 0.5 on solution sheets.
TEST(Docx, CellAndDigitSizesAreThoseOfThePrintedSheet) {
  const std::map<int, double> printedSide{{1, 170}, {2, 118}, {4, 86}, {6, 76}, {12, 52}};
  const std::map<int, int> solutionLayout{{1, 4}, {2, 6}, {4, 12}, {6, 12}};
  constexpr double kTwipsPerMM = 1440 / 25.4, kHalfPointsPerMM = 144 / 25.4;
  for (int perPage : {1, 2, 4, 6})
    for (const kv::BoardKind& kind : kv::kBoards) {
      const int n = int(kind.shape.N);
      const std::string doc = kv::docx::documentXML(booklet(1, perPage, true, n));
      auto bs = boards(doc);
      ASSERT_EQ(bs.size(), 2u);
      for (int k = 0; k < 2; k++) {
        const double side = printedSide.at(k ? solutionLayout.at(perPage) : perPage) * kind.printScale;
        // Word draws the outer line (18 eighths of a point) half outside the cells.
        const std::string c = std::to_string(std::lround((side - 18 / 8.0 * 25.4 / 72) / n * kTwipsPerMM));
        const std::string where =
            "perPage " + std::to_string(perPage) + " size " + std::to_string(n) + (k ? " solutions" : " puzzles");
        EXPECT_EQ(count(bs[k], "<w:gridCol w:w=\"" + c + "\"/>"), n) << where << " cell " << c;
        // The table says how wide it is, so a reader keeps the board square.
        EXPECT_NE(bs[k].find("<w:tblW w:w=\"" + std::to_string(n * std::stoi(c)) + "\" w:type=\"dxa\"/>"),
                  std::string::npos)
            << where;
        EXPECT_EQ(count(bs[k], "<w:trHeight w:val=\"" + c + "\" w:hRule=\"exact\"/>"), n) << where;
        EXPECT_EQ(count(bs[k], "<w:tcW w:w=\"" + c + "\" w:type=\"dxa\"/>"), n * n) << where;
        const long digit = std::lround(side / n * (k ? 0.5 : 0.58) * kHalfPointsPerMM);
        std::string sz = "<w:sz w:val=\"" + std::to_string(digit) + "\"/>";
        // Puzzle boards show only the givens; solution boards every cell.
        EXPECT_EQ(count(bs[k], sz), k ? n * n : count(bs[k], "<w:b/>")) << where << " digits " << digit;
        EXPECT_EQ(count(bs[k], "<w:sz w:val="), count(bs[k], sz)) << where;
      }
    }
}

// A board table as Word lays it out: rows of cells from the left-hand one to
// the right-hand one, each with its text and the sizes of its borders by the
// side they fall on. In a table marked right to left (w:bidiVisual) the first
// cell in document order is the right-hand one, and a cell's "left" border is
// its leading, right-hand edge.
struct Drawn {
  std::string text;
  int top = 0, bottom = 0, leftEdge = 0, rightEdge = 0;
};

std::vector<std::vector<Drawn>> layOut(const std::string& table) {
  const bool rtl = table.substr(0, table.find("</w:tblPr>")).find("<w:bidiVisual/>") != std::string::npos;
  const std::regex side(
      "<w:(top|left|bottom|right) w:val=\"single\" w:sz=\"(\\d+)\" w:space=\"0\" w:color=\"(\\w+)\"/>");
  const std::regex text("<w:t xml:space=\"preserve\">([^<]*)</w:t>");
  std::vector<std::vector<Drawn>> rows;
  for (std::size_t tr = table.find("<w:tr>"); tr != std::string::npos; tr = table.find("<w:tr>", tr + 1)) {
    std::string row = table.substr(tr, table.find("</w:tr>", tr) - tr);
    std::vector<Drawn> cells;
    for (std::size_t tc = row.find("<w:tc>"); tc != std::string::npos; tc = row.find("<w:tc>", tc + 1)) {
      std::string cell = row.substr(tc, row.find("</w:tc>", tc) - tc);
      Drawn d;
      std::smatch m;
      if (std::regex_search(cell, m, text)) d.text = m[1];
      for (std::sregex_iterator it(cell.begin(), cell.end(), side), e; it != e; ++it) {
        std::string name = (*it)[1], sz = (*it)[2], colour = (*it)[3];
        EXPECT_TRUE((sz == "18" && colour == "0B1D49") || (sz == "4" && colour == "9AA3B8")) << sz << colour;
        int w = std::stoi(sz);
        if (name == "top") d.top = w;
        if (name == "bottom") d.bottom = w;
        if (name == "left") (rtl ? d.rightEdge : d.leftEdge) = w;
        if (name == "right") (rtl ? d.leftEdge : d.rightEdge) = w;
      }
      cells.push_back(d);
    }
    if (rtl) std::reverse(cells.begin(), cells.end());
    rows.push_back(cells);
  }
  return rows;
}

// Where two cells meet, the heavier of their borders is the line drawn.
TEST(Docx, BoardsAsWordDrawsThemColumnZeroAtTheRight) {
  for (int n : {6, 9}) {
    const int br = n == 6 ? 2 : 3;
    kv::Puzzle p = puzzle(n);
    p.Grid[0] = 0, p.Grid[1] = p.Solution[1];  // the top row is no longer the same read from either end
    auto rows = layOut(kv::docx::boardTable(p, 80, 5, false));
    ASSERT_EQ(rows.size(), std::size_t(n));
    std::string where = std::to_string(n) + "x" + std::to_string(n);
    for (int i = 0; i < n; i++) {
      ASSERT_EQ(rows[i].size(), std::size_t(n)) << where;
      for (int x = 0; x < n; x++) {
        const int j = n - 1 - x;  // column j is drawn x cells from the left
        const std::int64_t d = p.Grid[i * n + j];
        EXPECT_EQ(rows[i][x].text, d ? std::to_string(d) : "") << where << " row " << i << " column " << j;
      }
      // Vertical lines from the left-hand edge to the right-hand one: heavy at
      // both edges and where a box starts (a box starts at its right-hand side).
      std::string lines, want;
      for (int x = 0; x <= n; x++) {
        int w = std::max(x > 0 ? rows[i][x - 1].rightEdge : 0, x < n ? rows[i][x].leftEdge : 0);
        lines += w == 18 ? 'H' : 'l';
        const int j = n - x;  // the line is the right-hand edge of column j
        want += x == 0 || x == n || j % 3 == 0 ? 'H' : 'l';
      }
      EXPECT_EQ(lines, want) << where << " row " << i;
    }
    for (int x = 0; x < n; x++) {
      std::string lines, want;
      for (int i = 0; i <= n; i++) {
        int w = std::max(i > 0 ? rows[i - 1][x].bottom : 0, i < n ? rows[i][x].top : 0);
        lines += w == 18 ? 'H' : 'l';
        want += i == n || i % br == 0 ? 'H' : 'l';
      }
      EXPECT_EQ(lines, want) << where << " column drawn " << x << " from the left";
    }
  }
}

// The youngest children's boards: 0.8 of the layout's side, boxes of 2 by 2,
// the size in the label, at every layout the page offers.
TEST(Docx, FourByFourAtEveryLayout) {
  for (int perPage : {1, 2, 4, 6}) {
    kv::Booklet b = booklet(perPage + 1, perPage, true, 4);
    b.Symbols = "shapes";
    const std::string doc = kv::docx::documentXML(b);
    const std::string where = std::to_string(perPage) + " per page";
    auto bs = boards(doc);
    ASSERT_EQ(bs.size(), std::size_t(2 * (perPage + 1))) << where;
    EXPECT_EQ(count(doc, ">סודוקו 1</w:t>"), 2) << where;
    EXPECT_EQ(count(doc, "> קל · 4×4 </w:t>"), 2 * (perPage + 1)) << where;
    auto rows = layOut(bs[0]);
    ASSERT_EQ(rows.size(), 4u) << where;
    for (int i = 0; i < 4; i++)
      for (int x = 0; x < 4; x++) {
        const std::int64_t d = b.Puzzles[0].Grid[std::size_t(i * 4 + 3 - x)];
        EXPECT_EQ(rows[i][x].text, d ? kv::glyph("shapes", d) : "") << where;
        // Heavy lines at the outer edges and between the 2 by 2 boxes.
        EXPECT_EQ(rows[i][x].top, i % 2 == 0 ? 18 : 4) << where;
        EXPECT_EQ(rows[i][x].rightEdge, (3 - x) % 2 == 0 ? 18 : 4) << where;
      }
  }
}

TEST(Docx, SixBySixAtOnePerPage) {
  // 170 mm times 0.92 (156.4 mm) less Word's outer line, over 6 cells; digits
  // 0.58 of a cell of the printed side.
  std::string doc = kv::docx::documentXML(booklet(1, 1, false, 6));
  EXPECT_NE(doc.find("<w:gridCol w:w=\"1470\"/>"), std::string::npos);
  EXPECT_NE(doc.find("<w:sz w:val=\"86\"/>"), std::string::npos);
  EXPECT_NE(doc.find(">סודוקו 1</w:t>"), std::string::npos);
  EXPECT_NE(doc.find("> קל · 6×6 </w:t>"), std::string::npos);
}

TEST(Docx, SolutionBoardCellsInRowMajorOrder) {
  kv::Puzzle p = puzzle(9, "expert");
  std::string board = kv::docx::boardTable(p, 50, 3, true);
  const std::regex cell("<w:t xml:space=\"preserve\">(\\d)</w:t>");
  std::vector<std::string> runs;
  const std::string runStart = "<w:r>";
  for (std::size_t at = board.find(runStart); at != std::string::npos; at = board.find(runStart, at + 1))
    runs.push_back(board.substr(at, board.find("</w:r>", at) - at));
  ASSERT_EQ(runs.size(), 81u);
  for (std::size_t k = 0; k < 81; k++) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(runs[k], m, cell));
    EXPECT_EQ(m[1], std::to_string(p.Solution[k])) << k;
    bool given = p.Grid[k] != 0;
    EXPECT_EQ(runs[k].find("<w:b/><w:bCs/><w:color w:val=\"0B1D49\"/>") != std::string::npos, given) << k;
    EXPECT_EQ(runs[k].find("<w:color w:val=\"6B7280\"/>") != std::string::npos, !given) << k;
  }
  // A puzzle board leaves the empty cells without any run.
  EXPECT_EQ(count(kv::docx::boardTable(p, 50, 3, false), "<w:r>"), 41);
}

// Shapes and letters are text in the cell, where the digit would be, in Arial
// on every font slot (Word takes a right-to-left run's font from the complex
// script slot); digits keep David there.
TEST(Docx, SymbolsAreTextInTheirCells) {
  const struct {
    int n;
    const char* symbols;
    const char* csFont;
    bool bold;
  } cases[] = {
      {9, "digits", "David", true},  {6, "digits", "David", true},  {9, "letters", "Arial", true},
      {6, "letters", "Arial", true}, {6, "shapes", "Arial", false},
  };
  for (const auto& c : cases) {
    const kv::Puzzle p = puzzle(c.n);
    const std::string where = std::to_string(c.n) + "x" + std::to_string(c.n) + " " + c.symbols;
    for (bool solution : {false, true}) {
      const std::string table = kv::docx::boardTable(p, 80, 5, solution, c.symbols);
      auto rows = layOut(table);
      ASSERT_EQ(rows.size(), std::size_t(c.n)) << where;
      for (int i = 0; i < c.n; i++)
        for (int x = 0; x < c.n; x++) {
          const std::size_t k = std::size_t(i * c.n + c.n - 1 - x);
          const std::int64_t d = p.Grid[k] ? p.Grid[k] : solution ? p.Solution[k] : 0;
          EXPECT_EQ(rows[i][std::size_t(x)].text, d ? kv::glyph(c.symbols, d) : "") << where << " cell " << k;
        }
      const std::string fonts =
          std::string("<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"") + c.csFont + "\"/>";
      EXPECT_EQ(count(table, fonts), count(table, "<w:r>")) << where;
      // Givens bold where the glyph is a character; a bold shape is only a blot.
      EXPECT_EQ(count(table, "<w:b/>"), c.bold ? count(table, "<w:color w:val=\"0B1D49\"/>") : 0) << where;
    }
  }
  // The set does not change the cells: the digits' own layout, letters at the
  // digits' size, shapes a little larger, as they stand small in their em.
  const kv::Puzzle p = puzzle(6);
  const std::regex text(
      "<w:t xml:space=\"preserve\">[^<]*</w:t>|w:cs=\"\\w+\"|<w:b/><w:bCs/>|<w:sz(Cs)? w:val=\"\\d+\"/>");
  const std::string digits = kv::docx::boardTable(p, 70, 4, false);
  EXPECT_EQ(std::regex_replace(kv::docx::boardTable(p, 70, 4, false, "shapes"), text, ""),
            std::regex_replace(digits, text, ""));
  const int size = int(std::lround(4 * 144 / 25.4));  // 23 half-points: 4 mm
  auto sz = [](int hp) { return "<w:sz w:val=\"" + std::to_string(hp) + "\"/>"; };
  EXPECT_EQ(count(digits, sz(size)), 18);
  EXPECT_EQ(count(kv::docx::boardTable(p, 70, 4, false, "letters"), sz(size)), 18);
  EXPECT_EQ(count(kv::docx::boardTable(p, 70, 4, false, "shapes"), sz(size * 135 / 100)), 18);
}

// ---- pages --------------------------------------------------------------------

// The document read in order: "|" a new page, "H:text" a heading, a number
// a board with its label, "_" an empty cell where a board could stand, "[n]"
// the columns of boards of a sheet, the first cell of its rows the right-hand one.
std::string outline(const std::string& doc) {
  const std::regex token(
      "(<w:pageBreakBefore/>)|<w:t xml:space=\"preserve\">(פתרונות|חוברת)</w:t>|"
      ">סודוקו (\\d+)</w:t>|(<w:tcW w:w=\"\\d+\" w:type=\"dxa\"/><w:vAlign w:val=\"top\"/></w:tcPr><w:p/></w:tc>)|"
      "<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=\"\\d+\" w:type=\"dxa\"/><w:jc w:val=\"center\"/><w:tblBorders>.*?"
      "<w:tblGrid>((<w:gridCol w:w=\"\\d+\"/>)+)</w:tblGrid>");
  std::string out;
  for (std::sregex_iterator it(doc.begin(), doc.end(), token), e; it != e; ++it) {
    const std::smatch& m = *it;
    std::string t = m[1].matched   ? "|"
                    : m[2].matched ? "H:" + m[2].str()
                    : m[3].matched ? m[3].str()
                    : m[4].matched ? "_"
                                   : "[" + std::to_string((count(m[5].str(), "<w:gridCol") + 1) / 2) + "]";
    out += out.empty() ? t : " " + t;
  }
  return out;
}

// Puzzle 1 at the top right, 2 to its left, 3 below 1, as on the printed sheet;
// a last row that is not full leaves its left-hand cells empty.
TEST(Docx, GridNumbersFromTheTopRightAcrossPages) {
  EXPECT_EQ(outline(kv::docx::documentXML(booklet(5, 4, false))), "[2] H:חוברת 1 2 3 4 | [2] H:חוברת 5 _");
  EXPECT_EQ(outline(kv::docx::documentXML(booklet(5, 4, true))),
            "[2] H:חוברת 1 2 3 4 | [2] H:חוברת 5 _ | [3] H:פתרונות 1 2 3 4 5 _");
  EXPECT_EQ(outline(kv::docx::documentXML(booklet(2, 1, true))), "[1] H:חוברת 1 | [1] H:חוברת 2 | [2] H:פתרונות 1 2");
  EXPECT_EQ(outline(kv::docx::documentXML(booklet(7, 2, true))),
            "[1] H:חוברת 1 2 | [1] H:חוברת 3 4 | [1] H:חוברת 5 6 | [1] H:חוברת 7 | "
            "[2] H:פתרונות 1 2 3 4 5 6 | [2] H:פתרונות 7 _");
}

TEST(Docx, SectionAndLabels) {
  kv::Booklet b = booklet(4, 6, false);
  b.Puzzles[1].Level = "medium";
  b.Puzzles[2].Level = "hard";
  b.Puzzles[3].Level = "expert";
  for (std::size_t i = 0; i < b.Puzzles.size(); ++i) b.Puzzles[i].Code = "9021-2345-678" + std::to_string(i) + "-52";
  b.Puzzles[3].Code.clear();  // typed in: no code
  std::string doc = kv::docx::documentXML(b);
  // As printed: the number, then the level in its pill, then the code.
  for (const char* label : {"> קל </w:t>", "> בינוני </w:t>", "> קשה </w:t>", "> מומחה </w:t>", ">סודוקו 4</w:t>"})
    EXPECT_EQ(count(doc, label), 1) << label;
  EXPECT_EQ(count(doc, "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FBF3DC\"/>"), 4);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(count(doc, "> " + b.Puzzles[i].Code + "</w:t>"), 1) << b.Puzzles[i].Code;
  EXPECT_EQ(count(doc, "9021-2345-"), 3) << "a puzzle without a code prints none";
  EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
                      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>",
                      0),
            0u);
  // The text area is the printed sheet (10 mm from the top, 11 mm from the
  // sides); the footer stands below its boards, in the bottom margin.
  EXPECT_TRUE(doc.ends_with(
      "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:top=\"567\" w:right=\"624\" w:bottom=\"1106\" w:left=\"624\" w:header=\"400\" w:footer=\"737\" "
      "w:gutter=\"0\"/><w:bidi/></w:sectPr></w:body></w:document>"));
}

// The name line follows the heading of each puzzle page, never a solution page.
TEST(Docx, NameLineOnPuzzlePagesOnly) {
  const std::string line = ">שם: ____________________      תאריך: ______________</w:t>";
  kv::Booklet b = booklet(5, 4, true);
  EXPECT_EQ(count(kv::docx::documentXML(b), line), 0);
  b.NameLine = true;
  const std::string doc = kv::docx::documentXML(b);
  EXPECT_EQ(count(doc, line), 2);
  for (std::size_t at = doc.find(line); at != std::string::npos; at = doc.find(line, at + 1)) {
    const std::size_t heading = doc.rfind(">חוברת</w:t>", at), board = doc.find(">סודוקו ", at);
    ASSERT_NE(heading, std::string::npos);
    EXPECT_EQ(doc.find(">סודוקו ", heading), board) << "the line stands between the heading and the boards";
    EXPECT_EQ(doc.find("<w:pageBreakBefore/>", heading), doc.find("<w:pageBreakBefore/>", at));
  }
  EXPECT_EQ(doc.find(line, doc.find(">פתרונות</w:t>")), std::string::npos);
}

// Without levels the label keeps its number: no level name, no size, anywhere.
TEST(Docx, LevelsHidden) {
  kv::Booklet b = booklet(3, 4, true, 6);
  b.Puzzles[1].Level = "medium";
  b.Puzzles[2].Level = "hard";
  b.ShowLevels = false;
  const std::string doc = kv::docx::documentXML(b);
  for (const char* label : {">סודוקו 1</w:t>", ">סודוקו 2</w:t>", ">סודוקו 3</w:t>"})
    EXPECT_EQ(count(doc, label), 2) << label;  // puzzle page and solution page
  for (const char* hidden : {"קל", "בינוני", "קשה", "6×6"}) EXPECT_EQ(doc.find(hidden), std::string::npos) << hidden;
}

TEST(Docx, Footer) {
  std::string f = kv::docx::footerXML();
  EXPECT_EQ(f.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:ftr "
                    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
                    "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"312\" "
                    "w:lineRule=\"exact\"/><w:jc w:val=\"center\"/></w:pPr>"
                    "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
                    "<wp:extent cx=\"198000\" cy=\"198000\"/><wp:docPr id=\"1\" name=\"Pelmorin\"/>"
                    "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                    "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                    "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">",
                    0),
            0u);
  EXPECT_NE(f.find("<a:blip r:embed=\"rIdEmblem\"/>"), std::string::npos);
  // As printed: the emblem 5.5 mm square, the credit 2.8 mm.
  EXPECT_NE(f.find("<a:ext cx=\"198000\" cy=\"198000\"/>"), std::string::npos);
  // A right-to-left mark after the quoted name keeps the closing quote with it.
  std::string credit = kv::kCreditText;
  ASSERT_NE(credit.find("\"Pelmorin\""), std::string::npos);
  credit.insert(credit.find("\"Pelmorin\"") + 10, "\u200F");
  EXPECT_TRUE(f.ends_with("</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>" +
                          kv::docx::run("  ", 16, false, "6B7280") + kv::docx::run(credit, 16, false, "6B7280") +
                          "</w:p></w:ftr>"));
  EXPECT_NE(f.find("Pelmorin&#34;\u200F"), std::string::npos);
  EXPECT_EQ(f.find(".example"), std::string::npos);
}

}  // namespace

// ---- the variants' marks --------------------------------------------------------

namespace {

// A 4x4 board of regions in one piece each, none of them a box.
const std::vector<std::int64_t> kRegions4{0, 0, 0, 1, 2, 0, 1, 1, 2, 2, 3, 1, 2, 3, 3, 3};

int shaded(const std::string& table) {
  int n = 0;
  for (std::size_t at = table.find("<w:shd "); at != std::string::npos; at = table.find("<w:shd ", at + 1)) n++;
  return n;
}

// Lines between the cells of a laid-out board: 'H' heavy, 'l' light, across
// each row from the left-hand edge and down each column from the top.
std::vector<std::string> linesOf(const std::vector<std::vector<Drawn>>& rows) {
  const std::size_t n = rows.size();
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; i++) {
    std::string across;
    for (std::size_t x = 0; x <= n; x++) {
      int w = std::max(x > 0 ? rows[i][x - 1].rightEdge : 0, x < n ? rows[i][x].leftEdge : 0);
      across += w == 18 ? 'H' : 'l';
    }
    out.push_back(across);
  }
  for (std::size_t x = 0; x < n; x++) {
    std::string down;
    for (std::size_t i = 0; i <= n; i++) {
      int w = std::max(i > 0 ? rows[i - 1][x].bottom : 0, i < n ? rows[i][x].top : 0);
      down += w == 18 ? 'H' : 'l';
    }
    out.push_back(down);
  }
  return out;
}

}  // namespace

TEST(Docx, DiagonalsShadedOnXBoardsOnly) {
  for (int n : {6, 9}) {
    kv::Puzzle p = puzzle(n);
    const std::string classic = kv::docx::boardTable(p, 80, 5, false);
    p.Variant = "x";
    const std::string table = kv::docx::boardTable(p, 80, 5, false);
    EXPECT_EQ(shaded(classic), 0);
    EXPECT_EQ(shaded(table), n % 2 ? 2 * n - 1 : 2 * n);
    // Every shaded cell lies on a diagonal; the lines are the boxes', as on a classic board.
    const std::regex cell("<w:tc>.*?</w:tc>");
    int k = 0;
    for (std::sregex_iterator it(table.begin(), table.end(), cell), e; it != e; ++it, ++k) {
      const int i = k / n, j = k % n;
      EXPECT_EQ(it->str().find("w:fill=\"DDE1E8\"") != std::string::npos, i == j || i + j == n - 1)
          << n << "x" << n << " cell " << k;
    }
    EXPECT_EQ(k, n * n);
    EXPECT_EQ(linesOf(layOut(table)), linesOf(layOut(classic)));
  }
}

TEST(Docx, JigsawLinesFollowTheRegionsNotTheBoxes) {
  kv::Puzzle p = puzzle(4);
  p.Variant = "jigsaw";
  p.Regions = kRegions4;
  ASSERT_EQ(kv::validPuzzle(p), std::nullopt);
  const auto rows = layOut(kv::docx::boardTable(p, 80, 5, false));
  ASSERT_EQ(rows.size(), 4u);
  // Row by row from the left (column 3 at the left), then column by column
  // from the left, each from the top: heavy at the edges and between regions.
  const std::vector<std::string> want{
      "HHllH", "HlHHH", "HHHlH", "HllHH",  // across rows 0..3
      "HllHH", "HHHlH", "HlHHH", "HHllH",  // down columns 3..0
  };
  EXPECT_EQ(linesOf(rows), want);
  EXPECT_EQ(shaded(kv::docx::boardTable(p, 80, 5, false)), 0);
}

// A killer board as table cells: 4 rows and 3 columns of them per board cell.
// Its dashed borders, read back as unit edges of that fine grid, must be the
// outline of each cage's inside: the fine cells a cage covers are its cells'
// insides, the strips between two of its cells, and a corner strip where all
// four cells around it are the cage's. Each sum is the text of the top
// inside cell of its cage's first cell.
TEST(Docx, KillerCagesAreDashedOutlinesInsideTheCellsWithTheirSums) {
  kv::Puzzle p = puzzle(4);
  p.Variant = "killer";
  // Ls of three cells around a corner, nested into each other, and pairs.
  const std::vector<std::vector<std::int64_t>> cells{{0, 1, 4}, {2, 3}, {5, 6, 9}, {7, 10, 11}, {8, 12, 13}, {14, 15}};
  for (const auto& c : cells) {
    std::int64_t sum = 0;
    for (std::int64_t i : c) sum += p.Solution[std::size_t(i)];
    p.Cages.push_back({c, sum});
  }
  ASSERT_EQ(kv::validPuzzle(p), std::nullopt);
  const int n = 4, rows = 4 * n, cols = 3 * n;
  const std::string table = kv::docx::boardTable(p, 80, 5, false);
  EXPECT_EQ(count(table, "<w:gridCol "), cols);

  struct Fine {
    bool top = false, left = false, bottom = false, right = false;  // dashed; left = leading
    bool heavyTop = false, heavyLeft = false;
    std::string text;
  };
  std::vector<std::vector<Fine>> fine;
  const std::regex tc("<w:tc>.*?</w:tc>"), dash("<w:(top|left|bottom|right) w:val=\"dashed\""),
      text("<w:t xml:space=\"preserve\">([^<]*)</w:t>");
  for (std::size_t tr = table.find("<w:tr>"); tr != std::string::npos; tr = table.find("<w:tr>", tr + 1)) {
    const std::string row = table.substr(tr, table.find("</w:tr>", tr) - tr);
    fine.emplace_back();
    for (std::sregex_iterator it(row.begin(), row.end(), tc), e; it != e; ++it) {
      const std::string c = it->str();
      Fine f;
      for (std::sregex_iterator d(c.begin(), c.end(), dash); d != e; ++d) {
        const std::string side = (*d)[1];
        (side == "top" ? f.top : side == "left" ? f.left : side == "bottom" ? f.bottom : f.right) = true;
      }
      std::smatch m;
      if (std::regex_search(c, m, text)) f.text = m[1];
      f.heavyTop = c.find(R"(<w:top w:val="single" w:sz="18")") != std::string::npos;
      f.heavyLeft = c.find(R"(<w:left w:val="single" w:sz="18")") != std::string::npos;
      fine.back().push_back(f);
    }
    ASSERT_EQ(fine.back().size(), std::size_t(cols));
  }
  ASSERT_EQ(fine.size(), std::size_t(rows));

  std::vector<int> cage(n * n, -1);
  for (std::size_t k = 0; k < cells.size(); ++k)
    for (std::int64_t i : cells[k]) cage[std::size_t(i)] = int(k);
  auto cageAt = [&](int i, int j) { return i < 0 || j < 0 || i >= n || j >= n ? -2 : cage[std::size_t(i * n + j)]; };
  // Which cage covers fine cell (fr, fc), or -1.
  auto covers = [&](int fr, int fc) {
    if (fr < 0 || fc < 0 || fr >= rows || fc >= cols) return -1;
    const int i = fr / 4, j = fc / 3, a = fr % 4, b = fc % 3, k = cageAt(i, j);
    const int di = a == 0 ? -1 : a == 3 ? 1 : 0, dj = b == 0 ? -1 : b == 2 ? 1 : 0;
    if (di && cageAt(i + di, j) != k) return -1;
    if (dj && cageAt(i, j + dj) != k) return -1;
    if (di && dj && cageAt(i + di, j + dj) != k) return -1;
    return k;
  };
  for (int fr = 0; fr < rows; ++fr) {
    for (int fc = 0; fc < cols; ++fc) {
      const std::string at = "fine cell " + std::to_string(fr) + "," + std::to_string(fc);
      const int k = covers(fr, fc);
      const Fine& f = fine[std::size_t(fr)][std::size_t(fc)];
      // A line between two cells is drawn when either of them has it.
      auto cellAt = [&](int r, int c) { return r < 0 || c < 0 || r >= rows || c >= cols ? Fine{} : fine[r][c]; };
      EXPECT_EQ(f.top || cellAt(fr - 1, fc).bottom, covers(fr - 1, fc) != k) << at;
      EXPECT_EQ(f.bottom || cellAt(fr + 1, fc).top, covers(fr + 1, fc) != k) << at;
      EXPECT_EQ(f.left || cellAt(fr, fc - 1).right, covers(fr, fc - 1) != k) << at;
      EXPECT_EQ(f.right || cellAt(fr, fc + 1).left, covers(fr, fc + 1) != k) << at;
    }
  }
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const int first = int(cells[k][0]), i = first / n, j = first % n;
    EXPECT_EQ(fine[std::size_t(4 * i + 1)][std::size_t(3 * j + 1)].text, std::to_string(p.Cages[k].Sum))
        << "cage " << k;
    // The glyph below it, in the cell under the sum's line.
    const std::int64_t given = p.Grid[std::size_t(first)];
    EXPECT_EQ(fine[std::size_t(4 * i + 2)][std::size_t(3 * j + 1)].text, given ? std::to_string(given) : "");
  }
  // Every other cell's glyph is in its inside, one cell over both lines.
  EXPECT_EQ(count(table, "<w:vMerge w:val=\"restart\"/>"), n * n - int(cells.size()));
  for (int i = 0; i < n * n; ++i) {
    if (std::find_if(cells.begin(), cells.end(), [&](const auto& c) { return c[0] == i; }) != cells.end()) continue;
    const std::int64_t given = p.Grid[std::size_t(i)];
    EXPECT_EQ(fine[std::size_t(4 * (i / n) + 1)][std::size_t(3 * (i % n) + 1)].text, given ? std::to_string(given) : "")
        << "cell " << i;
  }
  // The board's own lines, on the blocks' outer sides: heavy at the edges
  // and between boxes, as on a classic board.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const std::string at = "cell " + std::to_string(i * n + j);
      for (int b = 0; b < 3; ++b)
        EXPECT_EQ(fine[std::size_t(4 * i)][std::size_t(3 * j + b)].heavyTop, i % 2 == 0) << at;
      for (int a = 0; a < 4; ++a)
        EXPECT_EQ(fine[std::size_t(4 * i + a)][std::size_t(3 * j)].heavyLeft, j % 2 == 0) << at;
    }
  }
}
