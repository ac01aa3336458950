// The Word writer: a booklet as an Office Open XML package (.docx), every part
// written as text here, no template.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "model/booklet.h"
#include "output/sheet_plan.h"

namespace kv {

// The whole package for a validated booklet, into `out`. Fails only when the
// zip writer does; the same booklet always gives the same bytes.
[[nodiscard]] Error buildDocx(const Booklet& b, std::string& out);

namespace docx {

// The five characters of the common HTML text escape; everything else as it is.
std::string escape(std::string_view text);
// One right-to-left text run; `colour` is six hexadecimal digits, `csFont`
// the font of its complex-script characters (Hebrew, and digits in a
// right-to-left run).
std::string run(std::string_view text, int halfPoints, bool bold, std::string_view colour,
                std::string_view csFont = "David");
// One board as a table of square cells, as large as a printed board of side
// `sideMM` (its cells share the side less the printed outer line), its digits
// `glyphMM` high, shown in `symbols`.
std::string boardTable(const Puzzle& p, double sideMM, double glyphMM, bool solution,
                       std::string_view symbols = "digits");
// Appends one sheet of the plan: a table whose rows stand exactly where the
// plan puts the heading, the name line and each row of boards; after the
// first, a sheet starts on a new page.
void sheetXML(const Booklet& b, const SheetLayout& s, bool first, std::string& out);
std::string documentXML(const Booklet& b);  // "word/document.xml"
std::string footerXML();                    // "word/footer1.xml"

}  // namespace docx
}  // namespace kv
