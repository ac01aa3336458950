/*
 * Turns JSON values into board cells: readGrid checks the list's length, then passes each element
 * through readInRange.
 */
#include "app/grid_body.h"

namespace kv {

bool isBoardSize(std::int64_t size) { return boardOfSize(size).has_value(); }

bool readInRange(const nlohmann::json& v, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Compared while still unsigned: a value above the signed 64-bit range would otherwise turn
    // negative in the cast below.
    if (u > static_cast<std::uint64_t>(hi)) return false;
    out = static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
  } else {
    return false;
  }
  return out >= lo && out <= hi;
}

bool readGrid(const nlohmann::json& obj, const char* key, std::int64_t lo, std::int64_t hi, std::size_t cells,
              Grid& out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_array() || it->size() != cells) return false;
  for (const nlohmann::json& e : *it) {
    std::int64_t v = 0;
    if (!readInRange(e, lo, hi, v)) return false;
    // Cells are appended, so out has to arrive empty.
    out.push_back(v);
  }
  return true;
}

}  // namespace kv
