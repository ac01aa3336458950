#include "engine/catalogue.h"

namespace kv {

std::string glyph(std::string_view symbols, std::int64_t d) {
  const SymbolSet* set = findSymbols(symbols);
  if (!set || d < 1 || d > set->size()) return std::to_string(d);
  return std::string(set->glyphs[std::size_t(d - 1)]);
}

// A function-local static: built on first use (initEngine makes that first use
// happen before serving) and only read afterwards.
const std::map<std::string, std::string>& levelNames() {
  static const std::map<std::string, std::string> names = [] {
    std::map<std::string, std::string> m;
    for (const LevelKind& l : kLevels) m.emplace(l.id, l.name);
    return m;
  }();
  return names;
}

std::string levelName(std::string_view id) {
  for (const LevelKind& l : kLevels)
    if (l.id == id) return std::string(l.name);
  return std::string(id);
}

}  // namespace kv
