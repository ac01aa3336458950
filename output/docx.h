// The Word writer: a booklet as an Office Open XML package (.docx), every part
// written as text here, no template.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "model/booklet.h"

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
// One board as a table of square cells, `sideMM` millimetres wide, its digits
// shown in the booklet's symbol set.
std::string boardTable(const Puzzle& p, double sideMM, bool solution, std::string_view symbols = "digits");
// Appends the pages that hold the booklet's boards, `perPage` to a page.
void pagesXML(const Booklet& b, int perPage, bool solution, std::string& out);
std::string documentXML(const Booklet& b);  // "word/document.xml"
std::string footerXML();                    // "word/footer1.xml"

}  // namespace docx
}  // namespace kv
