/*
 * Answers a hint request by turning a posted board into a JSON explanation of the next step. The
 * body is first read into a request record that fixes the size, the rules and three grids, then
 * the solution is checked against the givens and the rules, and only then does the engine explain
 * the position. Its result is converted from the inside out, units and removals into steps and
 * steps into the hint. The handler captures nothing, so each request works on its own record.
 */
#include "app/hint_routes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/grid_body.h"
#include "base/json.h"
#include "engine/explain.h"
#include "engine/generate.h"
#include "engine/rules.h"

namespace kv {
namespace {

using nlohmann::json;

// The one answer to every refused request.
constexpr const char* kBadHint = "לא הצלחנו למצוא רמז";

struct HintRequest {
  std::int64_t Size = 0;
  Rules Play;
  Grid Givens, Current, Solution;
};

// The order matters: the size is checked before it is squared and before it bounds the digits, and
// the rules are read for that size. On false, `out` may be partly filled and must not be used.
bool readHint(Request& req, HintRequest& out) {
  const Body body = req.readBody(kHintLimit);
  const auto parsed = firstJsonValue(body.bytes);
  if (!parsed || !parsed->is_object()) return false;
  const json& j = *parsed;
  auto size = j.find("size");
  if (size == j.end() || !readInRange(*size, 1, 16, out.Size) || !isBoardSize(out.Size)) return false;
  const auto cells = static_cast<std::size_t>(out.Size * out.Size);
  // 0 marks an empty cell in the givens and the current board, while the solution starts at 1 and
  // so can have no gap. For size 9 each list needs exactly 81 entries.
  return readRules(j, out.Size, out.Play) && readGrid(j, "givens", 0, out.Size, cells, out.Givens) &&
         readGrid(j, "current", 0, out.Size, cells, out.Current) &&
         readGrid(j, "solution", 1, out.Size, cells, out.Solution);
}

// The solution has to be a whole grid by the rules that the givens agree with;
// the engine would only find nothing to say about anything else.
bool consistent(const HintRequest& r) {
  // One index serves both grids because readHint gave them equal lengths. A given 5 where the
  // solution has 7 refuses the request; the current board is not compared here, so a player's
  // wrong digit still reaches the engine.
  for (std::size_t i = 0; i < r.Givens.size(); ++i)
    if (r.Givens[i] && r.Givens[i] != r.Solution[i]) return false;
  return countSolutions(r.Play, r.Solution) == 1;
}

const char* techniqueName(Technique t) {
  switch (t) {
    case Technique::None: return "none";
    case Technique::Wrong: return "wrong";
    case Technique::NakedSingle: return "nakedSingle";
    case Technique::HiddenSingle: return "hiddenSingle";
    case Technique::Pointing: return "pointing";
    case Technique::Claiming: return "claiming";
    case Technique::NakedPair: return "nakedPair";
    case Technique::HiddenPair: return "hiddenPair";
    case Technique::XWing: return "xWing";
    case Technique::NakedTriple: return "nakedTriple";
    case Technique::CageDigits: return "cageDigits";
    case Technique::Innie: return "innie";
    case Technique::Outie: return "outie";
    case Technique::CagePointing: return "cagePointing";
    case Technique::CageClaiming: return "cageClaiming";
  }
  // Reached only by a value outside the cases above; without a default label, compilers can warn
  // when a new technique has no name here.
  return "none";
}

const char* unitName(UnitKind k) {
  switch (k) {
    case UnitKind::Row: return "row";
    case UnitKind::Column: return "column";
    case UnitKind::Box: return "box";
    case UnitKind::Diagonal: return "diagonal";
    case UnitKind::Region: return "region";
    case UnitKind::Cage: return "cage";
  }
  return "row";
}

ojson toJson(const Step& st) {
  ojson units = ojson::array();
  for (const UnitRef& u : st.units) {
    ojson one = ojson::object();
    one["kind"] = unitName(u.kind);
    one["index"] = u.index;
    units.push_back(std::move(one));
  }
  ojson removals = ojson::array();
  for (const Removal& r : st.removals) {
    ojson one = ojson::object();
    one["cell"] = r.cell;
    one["digits"] = r.digits;
    removals.push_back(std::move(one));
  }
  ojson j = ojson::object();
  j["technique"] = techniqueName(st.technique);
  j["cell"] = st.cell;
  j["digit"] = st.digit;
  j["digits"] = st.digits;
  j["cells"] = st.cells;
  j["units"] = std::move(units);
  j["removals"] = std::move(removals);
  // Only the steps that add cages up have a sum to show.
  if (st.technique == Technique::Innie || st.technique == Technique::Outie) j["sum"] = st.sum;
  return j;
}

ojson toJson(const Hint& h) {
  ojson steps = ojson::array();
  for (const Step& st : h.steps) steps.push_back(toJson(st));
  ojson j = ojson::object();
  j["technique"] = techniqueName(h.technique);
  j["wrong"] = h.wrong;
  j["steps"] = std::move(steps);
  return j;
}

}  // namespace

ApiHandler hintApi() {
  initEngine();
  return [](Request& req, Response& w) -> Error {
    HintRequest r;
    // readHint must succeed first, as consistent indexes the solution by the givens' length.
    if (!readHint(req, r) || !consistent(r)) return kBadHint;
    reply(w, jsonText(toJson(explain(r.Play, r.Givens, r.Current, r.Solution))));
    return std::nullopt;
  };
}

}  // namespace kv
