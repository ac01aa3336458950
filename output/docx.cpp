#include "output/docx.h"

#include <algorithm>
#include <string_view>

#include "engine/catalogue.h"
#include "engine/sudoku.h"
#include "output/file_names.h"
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

constexpr std::string_view kInk = "0B1D49";    // headings, labels, given digits, heavy borders
constexpr std::string_view kMuted = "6B7280";  // solution digits, footer text
constexpr std::string_view kLight = "9AA3B8";  // thin board lines
constexpr std::string_view kGold = "E5C66E";   // the rule above the footer

constexpr int kTextWidth = 9906;  // A4 width 11906 less both side margins of 1000
constexpr double kTwipsPerMM = 56.7;
constexpr double kDigitPerMM = 2.4;  // half-points of digit per millimetre of cell
// Glyphs other than digits come from one font on every slot: Arial has the
// shapes and the Hebrew letters on Windows, as its metric twin has them for
// LibreOffice, where David, the complex-script font of the digits, has no shapes.
constexpr std::string_view kSymbolFont = "Arial";
// The shapes of Arial stand smaller in their em than digits: this brings them
// to about a digit's height.
constexpr int kShapePercent = 135;
// The name line of the puzzle pages: blanks long enough for a child's hand.
constexpr std::string_view kNameLine = "שם: ____________________      תאריך: ______________";
constexpr int kEmblemEMU = 260000;  // about 7.2 mm square

constexpr std::string_view kPageBreak = R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";

// Board side in millimetres by boards per page; 12 occurs on solution pages only.
double boardSideMM(int perPage) {
  switch (perPage) {
    case 1: return 160;
    case 2: return 108;
    case 4: return 80;
    case 6: return 70;
    default: return 50;
  }
}

int solutionsPerPage(int perPage) { return perPage == 1 ? 4 : perPage == 2 ? 6 : 12; }
int gridColumns(int perPage) { return perPage <= 2 ? 1 : perPage <= 6 ? 2 : 3; }

std::string border(std::string_view side, int size, std::string_view colour) {
  std::string s = "<w:";
  s += side;
  s += R"( w:val="single" w:sz=")" + std::to_string(size) + R"(" w:space="0" w:color=")";
  s += colour;
  s += R"("/>)";
  return s;
}

// Headings, labels and spacers share one paragraph form.
std::string para(int after, std::string_view content) {
  std::string s = R"(<w:p><w:pPr><w:bidi/><w:spacing w:before="0" w:after=")" + std::to_string(after) +
                  R"(" w:line="240" w:lineRule="auto"/><w:jc w:val="center"/></w:pPr>)";
  s += content;
  s += "</w:p>";
  return s;
}

std::string boardBlock(const Booklet& b, int number, int perPage, bool solution) {
  const Puzzle& p = b.Puzzles[std::size_t(number - 1)];
  std::string label = "סודוקו " + std::to_string(number);
  if (b.ShowLevels) {
    label += " · " + levelName(p.Level);
    if (p.Size != 9) label += " · " + std::to_string(p.Size) + "×" + std::to_string(p.Size);
  }
  const double side = boardSideMM(perPage) * boardKind(p.Size).printScale;
  return para(60, run(label, 22, true, kInk)) + boardTable(p, side, solution, boardSymbols(b, p)) + para(160, "");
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

std::string boardTable(const Puzzle& p, double sideMM, bool solution, std::string_view symbols) {
  const Shape shape = shapeForSize(p.Size);
  const int n = int(shape.N), br = int(shape.BR), bc = int(shape.BC);
  const bool digits = symbols == "digits";
  const bool boldGivens = symbols != "shapes";  // a bold shape is only a blot
  const int cell = int(kTwipsPerMM * sideMM / n);
  int digit = int(kDigitPerMM * (sideMM / n));
  if (solution) digit = digit * 8 / 10;
  if (symbols == "shapes") digit = digit * kShapePercent / 100;
  const std::string c = std::to_string(cell);

  // Right to left like the print page: the first cell of a row in document
  // order is column 0 at the right, and "left" in a cell's borders is its
  // leading, right-hand edge. The width keeps the board square where a reader
  // would otherwise stretch the table to the text width.
  std::string s =
      R"(<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=")" + std::to_string(n * cell) +
      R"(" w:type="dxa"/><w:jc w:val="center"/><w:tblLayout w:type="fixed"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="0" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="0" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblGrid>)";
  for (int j = 0; j < n; j++) s += R"(<w:gridCol w:w=")" + c + R"("/>)";
  s += "</w:tblGrid>";
  auto cellValue = [](const std::vector<std::int64_t>& v, std::size_t k) { return k < v.size() ? v[k] : 0; };
  for (int i = 0; i < n; i++) {
    s += R"(<w:tr><w:trPr><w:trHeight w:val=")" + c + R"(" w:hRule="exact"/><w:cantSplit/></w:trPr>)";
    for (int j = 0; j < n; j++) {
      std::size_t k = std::size_t(i) * n + j;
      std::int64_t given = cellValue(p.Grid, k), filled = cellValue(p.Solution, k);
      std::string text;
      bool bold = false;
      std::string_view colour;
      if (given != 0) {
        text = glyph(symbols, given), bold = boldGivens, colour = kInk;
      } else if (solution) {
        text = glyph(symbols, filled), colour = kMuted;
      }
      auto edge = [](std::string_view side, bool heavy) {
        return heavy ? border(side, 18, kInk) : border(side, 4, kLight);
      };
      std::string borders =
          edge("top", i % br == 0) + edge("left", j % bc == 0) + edge("bottom", i == n - 1) + edge("right", j == n - 1);
      std::string paragraph =
          R"(<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/><w:jc w:val="center"/></w:pPr>)";
      if (!text.empty()) paragraph += run(text, digit, bold, colour, digits ? "David" : kSymbolFont);
      paragraph += "</w:p>";
      s += R"(<w:tc><w:tcPr><w:tcW w:w=")" + c + R"(" w:type="dxa"/><w:tcBorders>)" + borders +
           R"(</w:tcBorders><w:vAlign w:val="center"/></w:tcPr>)" + paragraph + "</w:tc>";
    }
    s += "</w:tr>";
  }
  s += "</w:tbl>";
  return s;
}

void pagesXML(const Booklet& b, int perPage, bool solution, std::string& out) {
  if (perPage < 1) return;  // no page could hold a board; never loop on it
  const int n = int(b.Puzzles.size());
  const int cols = gridColumns(perPage);
  const std::string w = std::to_string(kTextWidth / cols);
  const std::string heading = solution ? "פתרונות" : b.Title.empty() ? "סודוקו" : b.Title;
  for (int s = 0; s < n; s += perPage) {
    if (s > 0 || solution) out += kPageBreak;
    out += para(120, run(heading, 36, true, kInk));
    if (b.NameLine && !solution) out += para(160, run(kNameLine, 24, true, kInk));
    // A right-to-left grid: puzzle 1 at the top right, 2 to its left, the next
    // row below, as on the printed sheet.
    out +=
        R"(<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=")" + std::to_string(cols * (kTextWidth / cols)) +
        R"(" w:type="dxa"/><w:jc w:val="center"/><w:tblBorders><w:top w:val="nil"/><w:left w:val="nil"/><w:bottom w:val="nil"/><w:right w:val="nil"/><w:insideH w:val="nil"/><w:insideV w:val="nil"/></w:tblBorders><w:tblLayout w:type="fixed"/></w:tblPr><w:tblGrid>)";
    for (int k = 0; k < cols; k++) out += R"(<w:gridCol w:w=")" + w + R"("/>)";
    out += "</w:tblGrid>";
    const int e = std::min(s + perPage, n);
    for (int r = s; r < e; r += cols) {
      out += "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
      for (int i = 0; i < cols; i++) {
        int h = r + i + 1;
        std::string content = h - 1 < e ? boardBlock(b, h, perPage, solution) : "<w:p/>";
        out += R"(<w:tc><w:tcPr><w:tcW w:w=")" + w + R"(" w:type="dxa"/></w:tcPr>)" + content + "</w:tc>";
      }
      out += "</w:tr>";
    }
    out += "</w:tbl>";
  }
}

std::string documentXML(const Booklet& b) {
  std::string s(kDecl);
  s += R"(<w:document xmlns:w=")";
  s += kWordNs;
  s += R"(" xmlns:r=")";
  s += kDocRelType;
  s += R"("><w:body>)";
  const int perPage = int(b.PerPage);
  pagesXML(b, perPage, false, s);
  if (b.Solutions) pagesXML(b, solutionsPerPage(perPage), true, s);
  s +=
      R"(<w:sectPr><w:footerReference w:type="default" r:id="rIdFooter"/><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="600" w:right="1000" w:bottom="800" w:left="1000" w:header="400" w:footer="400" w:gutter="0"/><w:bidi/></w:sectPr>)";
  s += "</w:body></w:document>";
  return s;
}

std::string footerXML() {
  const std::string emu = std::to_string(kEmblemEMU);
  std::string rule = border("top", 6, kGold);
  rule.replace(rule.find(R"(w:space="0")"), 11, R"(w:space="6")");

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
  s += R"(<w:p><w:pPr><w:pBdr>)" + rule +
       R"(</w:pBdr><w:bidi/><w:spacing w:before="120" w:after="0"/><w:jc w:val="center"/></w:pPr>)";
  s += emblem;
  s += run("  ", 18, false, kMuted);
  s += run(creditLine(), 18, false, kMuted);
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
