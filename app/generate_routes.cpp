#include "app/generate_routes.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/json.h"
#include "engine/puzzle_code.h"
#include "engine/rules.h"
#include "model/booklet.h"

namespace kv {
namespace {

using nlohmann::json;

// The one answer to every refused batch.
constexpr const char* kBadBatch = "בחרו כמה סודוקו ליצור (עד 60)";
constexpr std::size_t kMaxItems = 60;
// Item i is made from the batch seed plus i times this prime.
constexpr std::uint64_t kSeedStep = 104729;

bool readItems(const json& obj, std::vector<std::string>& out) {
  auto it = obj.find("items");
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  // Every item is a level id: null is a value of the wrong type, not a missing one.
  for (const json& e : *it) {
    if (!e.is_string()) return false;
    out.push_back(e.get<std::string>());
  }
  return true;
}

// Missing or null: classic, as every request made before variants means.
bool readVariant(const json& obj, std::string& out) {
  auto it = obj.find("variant");
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return findVariant(out) != nullptr;
}

}  // namespace

bool parseBatch(std::string_view text, BatchRequest& out) {
  const auto j = firstJsonValue(text);
  if (!j || !j->is_object()) return false;
  return readInt(*j, "size", out.Size) && readItems(*j, out.Items) && readInt(*j, "seed", out.Seed) &&
         readVariant(*j, out.Variant);
}

namespace {

// At most `parallel` puzzles at once, each into its own slot: the workers take
// the items in request order, and the slots are read only after every worker
// has been joined.
std::vector<Puzzle> makeAll(const BatchRequest& b, unsigned parallel) {
  std::vector<Puzzle> out(b.Items.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < out.size();) {
      // Wraps around at 64 bits; unsigned, where the wrap is defined behaviour.
      const auto seed = static_cast<std::int64_t>(static_cast<std::uint64_t>(b.Seed) + i * kSeedStep);
      out[i] = generateWithCode(b.Size, b.Items[i], seed, b.Variant);
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t want = std::min<std::size_t>(parallel == 0 ? 1 : parallel, out.size());
  for (std::size_t k = 1; k < want; ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers; this thread still makes every item left
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
  return out;
}

}  // namespace

ApiHandler generateApi(unsigned parallel) {
  // The engine's tables exist before the first request; calling this again is
  // harmless.
  initEngine();
  return [parallel](Request& req, Response& w) -> Error {
    BatchRequest b;
    if (!parseBatch(req.readBody(kBatchLimit).bytes, b)) return kBadBatch;
    if (b.Items.empty() || b.Items.size() > kMaxItems) return kBadBatch;
    b.Size = shapeForSize(b.Size).N;
    // A variant the board does not offer, or one not made yet, is refused
    // rather than answered with puzzles of other rules.
    if (!findVariant(b.Variant)->offers(b.Size) || !generates(b.Variant)) return kBadBatch;
    ojson list = ojson::array();
    for (const Puzzle& p : makeAll(b, parallel)) list.push_back(toJson(p));
    reply(w, jsonText(list));
    return std::nullopt;
  };
}

}  // namespace kv
