#include "app/puzzle_routes.h"

#include <optional>
#include <string>

#include "base/json.h"
#include "engine/generate.h"
#include "engine/puzzle_code.h"
#include "model/booklet.h"

namespace kv {
namespace {

// The one answer to a body that is no code, and to a code that names no
// puzzle: the user can only look at the paper again.
constexpr const char* kNoSuchCode = "אין סודוקו עם הקוד הזה: בדקו שהקוד הוקלד בדיוק כמו שהוא מודפס ליד הלוח";

}  // namespace

ApiHandler puzzleApi() {
  initEngine();
  return [](Request& req, Response& w) -> Error {
    const Body body = req.readBody(kPuzzleLimit);
    if (body.overLimit) return kNoSuchCode;
    const auto parsed = firstJsonValue(body.bytes);
    if (!parsed || !parsed->is_object()) return kNoSuchCode;
    const auto code = parsed->find("code");
    if (code == parsed->end() || !code->is_string()) return kNoSuchCode;
    const std::optional<Puzzle> p = puzzleOfCode(code->get<std::string>());
    if (!p) return kNoSuchCode;
    reply(w, jsonText(toJson(*p)));
    return std::nullopt;
  };
}

}  // namespace kv
