/*
 * Turns page templates into finished pages by replacing fixed placeholders in a copy of the
 * template text. fill does the replacing and takes the board data from catalogueJson, which
 * gathers the tables of boards, levels, symbol sets and variants, and the sheet measures, into one
 * JSON text. Pictures go in as base64 data URIs, so the page fetches no separate file for them.
 * Nothing is cached: each call builds the catalogue and encodes the pictures again.
 */
#include "output/templates.h"

#include "base/json.h"
#include "engine/catalogue.h"
#include "model/booklet.h"
#include "output/sheet_plan.h"
#include "web/assets.h"

namespace kv {

// Built during static initialisation, so no other file's static initialiser may rely on it.
// Without an address the separating dot is left out too.
const std::string kCreditText =
    std::string("הסודוקו נוצר בחינם בתוכנה של \"Pelmorin\"") + (*kMakerUrl ? std::string(" · ") + kMakerUrl : "");

namespace {

// Standard alphabet with "=" padding and no line breaks, as data URIs want it.
std::string base64(std::string_view in) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    // The casts matter: where char is signed, a byte above 0x7F would be sign-extended and
    // overwrite the bits of its neighbours.
    unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                 static_cast<unsigned char>(in[i + 2]);
    out += digits[v >> 18 & 63];
    out += digits[v >> 12 & 63];
    out += digits[v >> 6 & 63];
    out += digits[v & 63];
  }
  // One or two bytes are left over. The missing ones count as zero bits and "=" fills the group to
  // four: "M" (0x4D) gives indexes 19 and 16, so "TQ==", while "Ma" gives "TWE=".
  if (std::size_t rest = in.size() - i) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += digits[v >> 18 & 63];
    out += digits[v >> 12 & 63];
    out += rest == 2 ? digits[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

// The search resumes behind the inserted text, so a replacement holding `from` is not expanded
// again. `from` must not be empty, or the loop would never end.
void replaceAll(std::string& s, std::string_view from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// A value for a double-quoted attribute.
std::string htmlAttr(std::string_view v) {
  std::string out;
  // One pass over the input, so the "&" of an entity just written is not escaped again.
  for (char c : v) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string catalogueJson() {
  ojson boards = ojson::array();
  for (const BoardKind& k : kBoards) {
    ojson levels = ojson::array(), symbols = ojson::array();
    for (std::string_view l : k.levels)
      if (!l.empty()) levels.push_back(l);
    for (std::string_view s : k.symbols)
      if (!s.empty()) symbols.push_back(s);
    ojson b = ojson::object();
    b["size"] = k.shape.N;
    b["boxRows"] = k.shape.BR;
    b["boxCols"] = k.shape.BC;
    b["levels"] = std::move(levels);
    b["symbols"] = std::move(symbols);
    b["printScale"] = k.printScale;
    b["typeIn"] = k.typeIn ? ojson{{"paste", k.cells()}} : ojson();
    boards.push_back(std::move(b));
  }
  ojson names = ojson::object();
  for (const LevelKind& l : kLevels) names[std::string(l.id)] = l.name;
  ojson sets = ojson::object(), looks = ojson::object();
  for (const SymbolSet& set : kSymbolSets) {
    ojson glyphs = ojson::array();
    // Digits count from 1 but the array from 0: the glyph of digit d stands at index d - 1.
    for (std::int64_t d = 1; d <= set.size(); ++d) glyphs.push_back(set.glyphs[std::size_t(d - 1)]);
    sets[std::string(set.id)] = std::move(glyphs);
    looks[std::string(set.id)] = ojson{{"scale", set.scale}, {"boldGivens", set.boldGivens}};
  }
  // The layouts a booklet may have (puzzles to a sheet), each with the
  // layout of its solution sheets, for the pages that count sheets.
  ojson layouts = ojson::object();
  // JSON keys are strings, so a layout of 2 puzzles appears as "2" with the value 6.
  for (std::int64_t perPage = 1; perPage <= kMaxLayout; ++perPage)
    if (validLayout(perPage)) layouts[std::to_string(perPage)] = solutionLayout(perPage);
  ojson variants = ojson::array();
  for (const VariantKind& v : kVariants) {
    ojson sizes = ojson::array();
    for (std::int64_t n : v.sizes)
      if (n != 0) sizes.push_back(n);
    variants.push_back(ojson{{"id", v.id},
                             {"name", v.name},
                             {"rule", v.rule},
                             {"sizes", std::move(sizes)},
                             {"digitsOnly", v.digitsOnly},
                             {"typeIn", v.typeIn}});
  }
  ojson j = ojson::object();
  j["boards"] = std::move(boards);
  j["variants"] = std::move(variants);
  j["levelNames"] = std::move(names);
  j["symbolSets"] = std::move(sets);
  j["symbolLooks"] = std::move(looks);
  j["solutionLayout"] = std::move(layouts);
  // The shade constant holds bare hex digits; the pages get it with the "#" of a CSS colour.
  j["marks"] = ojson{{"shade", std::string("#") + sheet::kDiagonalShade},
                     {"cageInset", sheet::kCageInset},
                     {"cageSum", sheet::kCageSum},
                     {"cageSumFont", sheet::kCageSumFont},
                     {"cageLine", sheet::kCageLine}};
  return jsonText(j);
}

std::string fill(const std::string& token, std::string_view tpl) {
  std::string s(tpl);
  // The order is fixed; none of the inserted texts holds a placeholder.
  // "__PUZZLE__" stays for the print page to fill per request.
  replaceAll(s, "__TOKEN__", token);
  replaceAll(s, "__CATALOGUE__", catalogueJson());
  replaceAll(s, "__EMBLEM__", "data:image/png;base64," + base64(assets::emblemPng));
  replaceAll(s, "__LOGO__", "data:image/webp;base64," + base64(assets::logoWebp));
  // Goes in as a JSON string, with its own quotes around it and those inside the credit escaped.
  replaceAll(s, "__CREDITJSON__", jsonText(nlohmann::json(kCreditText)));
  replaceAll(s, "__MAKERURL__", htmlAttr(kMakerUrl));
  // Title and version go in unescaped, so they must hold no characters special to HTML.
  replaceAll(s, "__TITLE__", kProductTitle);
  replaceAll(s, "__VERSION__", kVersion);
  return s;
}

}  // namespace kv
