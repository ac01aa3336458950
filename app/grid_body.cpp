#include "app/grid_body.h"

#include "model/booklet.h"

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

bool readRules(const nlohmann::json& obj, std::int64_t size, Rules& out) {
  // Only the rules' keys: the record's other fields are the request's own.
  nlohmann::json keys = nlohmann::json::object();
  for (const char* k : {"variant", "regions", "cages"})
    if (auto it = obj.find(k); it != obj.end() && !it->is_null()) keys[k] = *it;
  Puzzle p;
  if (!fromJson(keys, p)) return false;
  p.Size = size;
  out = rulesOf(p);
  // Regions or cages sent with a variant that has none are a mistake, not
  // something to ignore.
  if (out.regions.size() != p.Regions.size() || out.cages.size() != p.Cages.size()) return false;
  return playable(out);
}

}  // namespace kv
