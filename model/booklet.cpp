#include "model/booklet.h"

#include "engine/catalogue.h"
#include "engine/rules.h"

#include <cstdint>
#include <string_view>

namespace kv {

namespace {

using nlohmann::json;

// The readers below follow one rule: a missing key (or null) leaves the field
// as it was, anything of the wrong JSON type fails the whole read. Inside a
// list nothing is missing: a null element is of the wrong type.

const json* member(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// Integers only: 1.0 and 1e2 are numbers with a fraction to a JSON reader of
// integers, and values beyond 64 signed bits do not fit the field.
bool asInt(const json& v, std::int64_t& out) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return false;
    out = static_cast<std::int64_t>(u);
    return true;
  }
  if (!v.is_number_integer()) return false;
  out = v.get<std::int64_t>();
  return true;
}

bool readText(const json& obj, const char* key, std::string& out) {
  const json* v = member(obj, key);
  if (!v) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

bool readBool(const json& obj, const char* key, bool& out) {
  const json* v = member(obj, key);
  if (!v) return true;
  if (!v->is_boolean()) return false;
  out = v->get<bool>();
  return true;
}

bool readInts(const json& obj, const char* key, std::vector<std::int64_t>& out) {
  const json* v = member(obj, key);
  if (!v) return true;
  if (!v->is_array()) return false;
  out.clear();
  out.reserve(v->size());
  // A cell is a number: null in a list is a value of the wrong type.
  for (const json& e : *v) {
    std::int64_t x = 0;
    if (!asInt(e, x)) return false;
    out.push_back(x);
  }
  return true;
}

std::size_t codePoints(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;  // count lead bytes only
  return n;
}

bool readCages(const json& obj, std::vector<Cage>& out) {
  const json* v = member(obj, "cages");
  if (!v) return true;
  if (!v->is_array()) return false;
  out.clear();
  for (const json& e : *v) {
    Cage c;
    if (!e.is_object() || !readInts(e, "cells", c.Cells) || !readInt(e, "sum", c.Sum)) return false;
    out.push_back(std::move(c));
  }
  return true;
}

// Cages: one piece each, no cell in two, and the solution's digits in each
// are distinct and add up to its sum.
bool validCages(const Puzzle& p) {
  const std::int64_t n = p.Size;
  std::vector<bool> used(static_cast<std::size_t>(n * n));
  for (const Cage& c : p.Cages) {
    std::int64_t sum = 0;
    unsigned digits = 0;
    for (std::int64_t cell : c.Cells) {
      if (cell < 0 || cell >= n * n || used[static_cast<std::size_t>(cell)]) return false;
      used[static_cast<std::size_t>(cell)] = true;
      const std::int64_t d = p.Solution[static_cast<std::size_t>(cell)];
      if (digits & (1u << d)) return false;
      digits |= 1u << d;
      sum += d;
    }
    if (sum != c.Sum || !connectedCells(n, c.Cells)) return false;
  }
  return true;
}

// The known level ids are the keys of the engine's names map, whatever the size.
bool knownLevel(const std::string& id) { return levelNames().count(id) != 0; }

}  // namespace

Error validPuzzle(const Puzzle& p) {
  if (!boardOfSize(p.Size)) return kBadBooklet;
  const std::size_t cells = static_cast<std::size_t>(p.Size * p.Size);
  if (p.Grid.size() != cells || p.Solution.size() != cells) return kBadBooklet;
  if (!knownLevel(p.Level)) return kBadBooklet;
  for (std::size_t k = 0; k < cells; k++) {
    const std::int64_t g = p.Grid[k], s = p.Solution[k];
    if (g < 0 || g > p.Size || s < 1 || s > p.Size) return kBadBooklet;
    if (g != 0 && g != s) return kBadBooklet;
  }
  const VariantKind* v = findVariant(p.Variant);
  if (!v || !v->offers(p.Size)) return kBadBooklet;
  const bool jigsaw = p.Variant == "jigsaw", killer = p.Variant == "killer";
  if (jigsaw ? !validRegions(p.Size, p.Regions) : !p.Regions.empty()) return kBadBooklet;
  if (killer ? (p.Cages.empty() || !validCages(p)) : !p.Cages.empty()) return kBadBooklet;
  return std::nullopt;
}

std::string_view boardSymbols(const Booklet& b, const Puzzle& p) { return symbolsFor(p.Size, b.Symbols, p.Variant); }

ojson toJson(const Puzzle& p) {
  ojson j = ojson::object();
  j["size"] = p.Size;
  j["level"] = p.Level;
  j["grid"] = p.Grid;
  j["solution"] = p.Solution;
  j["seed"] = p.Seed;
  j["clues"] = p.Clues;
  j["variant"] = p.Variant;
  if (!p.Regions.empty()) j["regions"] = p.Regions;
  if (!p.Cages.empty()) {
    ojson cages = ojson::array();
    for (const Cage& c : p.Cages) cages.push_back(ojson{{"cells", c.Cells}, {"sum", c.Sum}});
    j["cages"] = std::move(cages);
  }
  if (!p.Code.empty()) j["code"] = p.Code;
  return j;
}

ojson toJson(const Booklet& b) {
  ojson puzzles = ojson::array();
  for (const Puzzle& p : b.Puzzles) puzzles.push_back(toJson(p));
  ojson j = ojson::object();
  j["title"] = b.Title;
  j["perPage"] = b.PerPage;
  j["solutions"] = b.Solutions;
  j["puzzles"] = std::move(puzzles);
  j["symbols"] = b.Symbols;
  j["nameLine"] = b.NameLine;
  j["showLevels"] = b.ShowLevels;
  return j;
}

bool fromJson(const json& j, Puzzle& out) {
  if (!j.is_object()) return false;
  return readInt(j, "size", out.Size) && readText(j, "level", out.Level) && readInts(j, "grid", out.Grid) &&
         readInts(j, "solution", out.Solution) && readInt(j, "seed", out.Seed) && readInt(j, "clues", out.Clues) &&
         readText(j, "variant", out.Variant) && readInts(j, "regions", out.Regions) && readCages(j, out.Cages) &&
         readText(j, "code", out.Code);
}

bool fromJson(const json& j, Booklet& out) {
  if (!j.is_object()) return false;
  if (!readText(j, "title", out.Title) || !readInt(j, "perPage", out.PerPage) ||
      !readBool(j, "solutions", out.Solutions) || !readText(j, "symbols", out.Symbols) ||
      !readBool(j, "nameLine", out.NameLine) || !readBool(j, "showLevels", out.ShowLevels))
    return false;
  const json* list = member(j, "puzzles");
  if (!list) return true;
  if (!list->is_array()) return false;
  out.Puzzles.clear();
  out.Puzzles.reserve(list->size());
  for (const json& e : *list) {
    Puzzle p;
    if (!fromJson(e, p)) return false;
    out.Puzzles.push_back(std::move(p));
  }
  return true;
}

bool validLayout(std::int64_t perPage) { return perPage == 1 || perPage == 2 || perPage == 4 || perPage == 6; }

Error valid(const Booklet& b) {
  if (codePoints(b.Title) > 80) return kBadBooklet;
  if (b.Puzzles.empty() || b.Puzzles.size() > 60) return kBadBooklet;
  if (!validLayout(b.PerPage)) return kBadBooklet;
  // A set the program does not know; a known one that a board cannot show
  // leaves that board in digits.
  if (!findSymbols(b.Symbols)) return kBadBooklet;
  for (const Puzzle& p : b.Puzzles) {
    if (Error e = validPuzzle(p)) return e;
  }
  return std::nullopt;
}

Error parseBooklet(std::string_view text, Booklet& out) {
  // The value has to end inside the text; whatever follows it is not read.
  const auto j = firstJsonValue(text);
  Booklet b;
  if (!j || !fromJson(*j, b)) return kBadBooklet;
  if (Error e = valid(b)) return e;
  out = std::move(b);
  return std::nullopt;
}

}  // namespace kv
