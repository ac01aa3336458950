#include "app/check_routes.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "app/grid_body.h"
#include "base/json.h"
#include "engine/check.h"
#include "engine/generate.h"
#include "engine/rules.h"

namespace kv {
namespace {

using nlohmann::json;

// The answers to refused requests: a body that is not a board of a known size,
// and a board whose givens already break the rules.
constexpr const char* kBadCheck = "הלוח שנשלח לבדיקה לא תקין";
// The repeat names the units of the board's rules.
constexpr const char* kRepeated = "אותה ספרה מופיעה פעמיים באותה שורה, עמודה או ריבוע";
constexpr const char* kRepeatedX = "אותה ספרה מופיעה פעמיים באותה שורה, עמודה, ריבוע או אלכסון";
constexpr const char* kRepeatedRegion = "אותה ספרה מופיעה פעמיים באותה שורה, עמודה או אזור";

const char* repeatedText(const Rules& r) {
  if (r.variant == kX) return kRepeatedX;
  if (r.variant == kJigsaw) return kRepeatedRegion;
  return kRepeated;
}

struct CheckRequest {
  std::int64_t Size = 0;
  Rules Play;
  Grid Cells;
};

bool readCheck(Request& req, CheckRequest& out) {
  const Body body = req.readBody(kCheckLimit);
  if (body.overLimit) return false;
  const auto parsed = firstJsonValue(body.bytes);
  if (!parsed || !parsed->is_object()) return false;
  const json& j = *parsed;
  auto size = j.find("size");
  if (size == j.end() || !readInRange(*size, 1, 16, out.Size) || !isBoardSize(out.Size)) return false;
  return readRules(j, out.Size, out.Play) &&
         readGrid(j, "grid", 0, out.Size, static_cast<std::size_t>(out.Size * out.Size), out.Cells);
}

// A digit twice in a unit of the rules among the givens.
bool repeats(const Rules& r, const Grid& g) {
  for (const auto& unit : unitsOf(r)) {
    unsigned seen = 0;
    for (auto i : unit) {
      const auto v = g[static_cast<std::size_t>(i)];
      if (!v) continue;
      if (seen >> v & 1) return true;
      seen |= 1u << v;
    }
  }
  return false;
}

}  // namespace

ApiHandler checkApi() {
  initEngine();
  return [](Request& req, Response& w) -> Error {
    CheckRequest r;
    if (!readCheck(req, r)) return kBadCheck;
    if (repeats(r.Play, r.Cells)) return repeatedText(r.Play);
    // The classic board keeps its own fast count.
    const CheckResult c =
        r.Play.variant == kClassic ? checkPuzzle(r.Play.shape, r.Cells) : checkPuzzle(r.Play, r.Cells);
    ojson j = ojson::object();
    j["solutions"] = c.solutions;
    if (c.solutions == 1) {
      j["grade"] = c.grade;
      j["level"] = c.level;
      j["solution"] = c.solution;
    }
    reply(w, jsonText(j));
    return std::nullopt;
  };
}

}  // namespace kv
