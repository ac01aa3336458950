#include "app/variants_routes.h"

#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/generate.h"
#include "engine/variants.h"
#include "model/booklet.h"

namespace kv {
namespace {

using nlohmann::json;

// The one answer to every refused request.
constexpr const char* kBadVariants = "בחרו כמה עותקים ליצור (עד 59)";
// A puzzle that no form keeping its rules changes (or changes only by making
// it harder or easier) has no copy to give.
constexpr const char* kNoCopies = "לסודוקו הזה אין עותקים שנראים אחרת ושומרים על הכללים שלו";

}  // namespace

Error parseVariants(std::string_view text, VariantsRequest& out) {
  const auto parsed = firstJsonValue(text);
  if (!parsed || !parsed->is_object()) return kBadVariants;
  const json& j = *parsed;
  VariantsRequest r;
  auto puzzle = j.find("puzzle");
  if (puzzle == j.end() || !fromJson(*puzzle, r.Original)) return kBadVariants;
  // A missing or null count stays 0 and is refused below, while a missing seed stays 0 and is
  // accepted.
  if (!readInt(j, "count", r.Count) || !readInt(j, "seed", r.Seed)) return kBadVariants;
  if (validPuzzle(r.Original) || r.Count < 1 || r.Count > kMaxVariants) return kBadVariants;
  // Assigned only after the last check, so a refused request leaves the caller's value as it was.
  out = std::move(r);
  return std::nullopt;
}

ApiHandler variantsApi() {
  // The grader's tables exist before the first request.
  initEngine();
  return [](Request& req, Response& w) -> Error {
    VariantsRequest r;
    if (Error e = parseVariants(req.readBody(kVariantsLimit).bytes, r)) return e;
    const std::vector<Puzzle> copies = variants(r.Original, r.Count, r.Seed);
    if (copies.empty()) return kNoCopies;
    ojson list = ojson::array();
    for (const Puzzle& p : copies) list.push_back(toJson(p));
    reply(w, jsonText(list));
    return std::nullopt;
  };
}

}  // namespace kv
