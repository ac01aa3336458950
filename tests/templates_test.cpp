// Filling the page templates: token, board catalogue, pictures and fixed
// texts; the script modules the pages import.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "app/app.h"
#include "base/json.h"
#include "engine/generate.h"
#include "model/booklet.h"
#include "output/templates.h"
#include "tests/support.h"
#include "web/assets.h"

namespace {

using kvtest::count;
using nlohmann::json;

// Standard Base64 back to bytes; fails the test on any character outside the
// alphabet, on line breaks and on a length that is not a multiple of four.
std::string unbase64(const std::string& in) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  EXPECT_EQ(in.size() % 4, 0u);
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < in.size(); i++) {
    if (in[i] == '=') {
      EXPECT_GE(i + 2, in.size()) << "padding only at the end";
      break;
    }
    auto v = alphabet.find(in[i]);
    if (v == std::string::npos) {
      ADD_FAILURE() << "not Base64 at " << i;
      return "";
    }
    acc = acc << 6 | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xFF);
    }
  }
  return out;
}

// The data URI that follows `prefix` in `page`, up to the closing quote.
std::string dataUri(const std::string& page, const std::string& prefix) {
  auto at = page.find(prefix);
  if (at == std::string::npos) return "";
  auto end = page.find('"', at);
  return page.substr(at + prefix.size(), end - at - prefix.size());
}

TEST(Fill, ReplacesEveryOccurrenceInOrderAndLeavesThePuzzle) {
  kv::App app;
  app.token = std::string(48, 'a');
  const std::string out = kv::fill(app.token, "__TOKEN__|__TITLE__|__VERSION__|__TOKEN__|__PUZZLE__|__OTHER__");
  EXPECT_EQ(out, app.token + "|Kavrilon|" KAVRILON_VERSION "|" + app.token + "|__PUZZLE__|__OTHER__");
}

// Both pages get the one catalogue as JSON in their catalogue element, in the
// shape the page scripts read: boards in the panel's order, level names and
// glyph tables.
TEST(Fill, BothPagesGetTheCatalogue) {
  for (std::string_view tpl : {kv::assets::mainTemplate, kv::assets::printTemplate}) {
    const std::string out = kv::fill("t", tpl);
    const std::string open = R"(<script type="application/json" id="catalogue">)";
    const std::size_t at = out.find(open);
    ASSERT_NE(at, std::string::npos);
    const std::size_t from = at + open.size(), to = out.find("</script>", from);
    const nlohmann::json j = nlohmann::json::parse(out.substr(from, to - from));
    ASSERT_EQ(j["boards"].size(), kv::kBoards.size());
    EXPECT_EQ(j["boards"][0], nlohmann::json::parse(R"({"size":9,"boxRows":3,"boxCols":3,
      "levels":["easy","medium","hard","expert"],"symbols":["digits","letters"],"printScale":1,
      "typeIn":{"paste":81}})"));
    EXPECT_EQ(j["boards"][1]["size"], 6);
    EXPECT_EQ(j["boards"][1]["printScale"], 0.92);
    EXPECT_EQ(j["boards"][2]["typeIn"]["paste"], 16);
    EXPECT_EQ(j["boards"][2]["levels"], nlohmann::json::parse(R"(["easy","medium"])"));
    EXPECT_EQ(j["levelNames"]["expert"], "מומחה");
    EXPECT_EQ(j["symbolSets"]["letters"], nlohmann::json::parse(R"(["א","ב","ג","ד","ה","ו","ז","ח","ט"])"));
    EXPECT_EQ(j["symbolSets"]["shapes"].size(), 6u);
    // Shapes are drawn larger than digits and never bold, on the page as in Word.
    EXPECT_EQ(j["symbolLooks"]["shapes"], nlohmann::json::parse(R"({"scale":1.35,"boldGivens":false})"));
    EXPECT_EQ(j["symbolLooks"]["digits"], nlohmann::json::parse(R"({"scale":1,"boldGivens":true})"));
    EXPECT_EQ(j["solutionLayout"], nlohmann::json::parse(R"({"1":4,"2":6,"4":12,"6":12})"));
  }
}

// The modules are served as they are: nothing in them is filled, and every
// module a page or a module imports (or has fetched ahead) by a relative
// path is one of them.
TEST(Scripts, EveryImportIsAnEmbeddedModuleAndNoneHoldsAPlaceholder) {
  std::set<std::string> served;
  for (const auto& m : kv::assets::scripts) served.insert(std::string(m.path));
  EXPECT_TRUE(served.count("page/start.js"));
  EXPECT_TRUE(served.count("shared/board.js"));
  // (importer's folder under web/, its text)
  std::vector<std::pair<std::string, std::string>> importers = {{"", std::string(kv::assets::mainTemplate)},
                                                                {"", std::string(kv::assets::printTemplate)}};
  for (const auto& m : kv::assets::scripts) {
    const std::string path(m.path), text(m.text);
    std::smatch x;
    EXPECT_FALSE(std::regex_search(text, x, std::regex("__[A-Z]+__"))) << path << ": " << x.str();
    importers.emplace_back(path.substr(0, path.rfind('/') + 1), text);
  }
  const std::regex relativeImport(R"re((?:from |src=|href=)"(\.{1,2}/[^"]+)")re");
  std::size_t imports = 0;
  for (const auto& [dir, text] : importers) {
    for (std::sregex_iterator it(text.begin(), text.end(), relativeImport), end; it != end; ++it) {
      // "./x" from the importer's folder, "../x" from the one above it (the
      // modules stand one folder deep).
      const std::string target = (*it)[1];
      const bool up = target.rfind("../", 0) == 0;
      const std::string resolved = up ? target.substr(3) : dir + target.substr(2);
      EXPECT_TRUE(served.count(resolved)) << dir << " imports " << target;
      imports++;
    }
  }
  EXPECT_GT(imports, served.size());
}

TEST(Fill, DataUrisAreTheAssetsInOneLineOfStandardBase64) {
  kv::App app;
  const std::string out = kv::fill(app.token, "\"__EMBLEM__\" \"__LOGO__\"");
  const std::string png = dataUri(out, "data:image/png;base64,");
  const std::string webp = dataUri(out, "data:image/webp;base64,");
  EXPECT_EQ(png.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(png.size(), (kv::assets::emblemPng.size() + 2) / 3 * 4);
  EXPECT_EQ(webp.size(), (kv::assets::logoWebp.size() + 2) / 3 * 4);
  EXPECT_EQ(unbase64(png), kv::assets::emblemPng);
  EXPECT_EQ(unbase64(webp), kv::assets::logoWebp);
}

TEST(Fill, PrintPageKeepsOnlyThePuzzleInItsModule) {
  kv::App app;
  app.token = std::string(48, 'f');
  const std::string page = kv::fill(app.token, kv::assets::printTemplate);
  EXPECT_EQ(count(page, "__PUZZLE__"), 1u);
  std::smatch m;
  const std::string rest = std::regex_replace(page, std::regex("__PUZZLE__"), "");
  EXPECT_FALSE(std::regex_search(rest, m, std::regex("__[A-Z]+__"))) << m.str();
  // The booklet and its plan go into an element of their own, read as data
  // by the page's module, after the catalogue.
  const auto script = page.find(R"(<script type="module">)");
  ASSERT_NE(script, std::string::npos);
  EXPECT_LT(page.find(R"(id="catalogue")"), script);
  const auto sheet = page.find(R"(<script type="application/json" id="sheet">__PUZZLE__</script>)");
  ASSERT_NE(sheet, std::string::npos);
  EXPECT_LT(sheet, script);
  EXPECT_LT(script, page.find(R"(from "./shared/board.js")"));
  EXPECT_EQ(page.find(app.token), std::string::npos);  // the print page never carries the token
}

TEST(Fill, CreditConstantIsTheCreditTextAsJson) {
  kv::App app;
  const std::string page = kv::fill(app.token, kv::assets::printTemplate);
  const std::string key = "const CREDIT = ";
  auto at = page.find(key);
  ASSERT_NE(at, std::string::npos);
  at += key.size();
  const std::string literal = page.substr(at, page.find(";\n", at) - at);
  EXPECT_NE(literal.find("\\\"Pelmorin\\\""), std::string::npos);
  EXPECT_NE(literal.find("הסודוקו נוצר"), std::string::npos);  // stays UTF-8, not \u05d4...
  json decoded = json::parse(literal, nullptr, false);
  ASSERT_TRUE(decoded.is_string());
  EXPECT_EQ(decoded.get<std::string>(), kv::kCreditText);
}

// The credit names the program and its maker; the maker's address follows only
// when the build has one, and the page's credit link goes there or nowhere.
TEST(Fill, CreditEndsAfterTheNameWithoutAnAddress) {
  std::string want = "הסודוקו נוצר בחינם בתוכנה של \"Pelmorin\"";
  const std::string url = kv::kMakerUrl;
  if (!url.empty()) want += " · " + url;
  EXPECT_EQ(kv::kCreditText, want);
  kv::App app;
  const std::string main = kv::fill(app.token, kv::assets::mainTemplate);
  EXPECT_NE(main.find("<a id=\"credit\" href=\"" + url + "\""), std::string::npos);
  for (const std::string& page : {main, kv::fill(app.token, kv::assets::printTemplate)}) {
    EXPECT_EQ(page.find(".example"), std::string::npos);
    EXPECT_EQ(page.find("pelmorin."), std::string::npos);
  }
}

TEST(Fill, MainPageHoldsTheTokenOnceAndNoPlaceholder) {
  kv::App app;
  app.token = "0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::string page = kv::fill(app.token, kv::assets::mainTemplate);
  EXPECT_EQ(count(page, app.token), 1u);
  EXPECT_NE(page.find(R"(<meta name="token" content=")" + app.token + R"(">)"), std::string::npos);
  std::smatch m;
  EXPECT_FALSE(std::regex_search(page, m, std::regex("__[A-Z]+__"))) << m.str();
}

TEST(Fill, TemplatesAreRightToLeftHebrewDocuments) {
  for (auto tpl : {kv::assets::mainTemplate, kv::assets::printTemplate}) {
    const std::string t(tpl);
    EXPECT_NE(t.find("<html lang=\"he\" dir=\"rtl\" translate=\"no\">"), std::string::npos);
    EXPECT_NE(t.rfind("\xEF\xBB\xBF", 0), 0u);  // no byte-order mark
    EXPECT_EQ(t.find('\r'), std::string::npos);
  }
  const std::string print(kv::assets::printTemplate);
  EXPECT_NE(print.find("<meta name=\"google\" content=\"notranslate\">"), std::string::npos);
  EXPECT_NE(print.find("<title>סודוקו</title>"), std::string::npos);
}

}  // namespace
