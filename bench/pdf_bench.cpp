// How long saving a PDF takes through "/api/pdf", with the warm engine and
// with the one-shot print it falls back to, in the same run:
//   - 7 puzzles at 2 per page, and 60 at 4 per page with solutions: the
//     median of N saves after one warm-up;
//   - the first PDF after the program starts: the median of N fresh programs;
//   - the warm engine's memory, all its processes together;
//   - when the print page said its sheets were built and laid out, in ms from
//     its start (its own performance.now()), the median over the warm saves.
//
//   build/bench/pdf_bench [--samples N]
//
// Prints a table in milliseconds and then the same figures as one JSON object.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/instance.h"
#include "base/json.h"
#include "bench/client.h"
#include "bench/scratch.h"
#include "platform/platform.h"

namespace {

using namespace kvbench;
using nlohmann::ordered_json;

struct Program {
  Scratch scratch;
  int port = 0;
  std::string token;
  std::string base;  // where this run's API stands
  explicit Program(bool warm) {
    kv::Config cfg = scratchConfig(warm ? "kavrilon-pdf-warm" : "kavrilon-pdf-once");
    cfg.browser = kv::platform::edgePath();
    cfg.warmPdf = warm;
    scratch = Scratch{kv::Instance::bind(cfg), scratchDir(cfg)};
    if (!scratch.inst) return;
    scratch.inst->start([] {});
    port = scratch.inst->app().port;
    token = scratch.inst->app().token;
    base = scratch.inst->app().base;
  }
  ~Program() {
    scratch.inst.reset();
    removeScratch(scratch);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  std::string call(const std::string& path, const std::string& body, int& status) {
    Conn c(port);
    std::string reply;
    status = c.call(post(port, token, base + path, body), &reply);
    return reply;
  }
  // One save, in milliseconds; negative when it failed.
  double save(const std::string& booklet) {
    int status = 0;
    auto t = Clock::now();
    call("/api/pdf", booklet, status);
    return status == 200 ? msSince(t) : -1;
  }
};

double middle(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// The median of the times; a failed save (negative) ends the benchmark, as its
// figures would mean nothing.
double median(const std::vector<double>& v) {
  if (v.empty() || *std::min_element(v.begin(), v.end()) < 0) {
    std::printf("a save failed\n");
    std::exit(1);
  }
  return middle(v);
}

// The memory in MiB of every process in the process group `group`: the sum
// of their resident sizes (which counts shared pages once per process) and
// of their proportional sizes (which shares them out).
struct Memory {
  double rss = 0, pss = 0;
};
Memory groupMemory(unsigned long group) {
  Memory kib;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream statFile(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state, parent;
    unsigned long pgrp = 0;
    rest >> state >> parent >> pgrp;
    if (pgrp != group) continue;
    std::ifstream rollup(e.path() / "smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
      if (line.rfind("Rss:", 0) == 0) kib.rss += std::atof(line.c_str() + 4);
      if (line.rfind("Pss:", 0) == 0) kib.pss += std::atof(line.c_str() + 4);
    }
  }
  return {kib.rss / 1024, kib.pss / 1024};
}

struct Row {
  std::string what;
  double once, warm;
  double built = -1, laidOut = -1;  // the page's own marks, warm saves
};

}  // namespace

// A benchmark that fails ends on the exception and its message; nothing to recover.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  int samples = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--samples") == 0) samples = std::max(1, std::atoi(argv[++i]));
  if (kv::platform::edgePath().empty()) {
    std::printf("no browser engine on PATH\n");
    return 1;
  }

  std::string small, large;
  {
    Program p(false);
    int status = 0;
    auto batch = [&](int n) {
      ordered_json b = {{"size", 9}, {"items", std::vector<std::string>(n, "medium")}, {"seed", 11}};
      return nlohmann::json::parse(p.call("/api/generate", b.dump(), status));
    };
    small = ordered_json{{"title", "שבע"}, {"perPage", 2}, {"solutions", true}, {"puzzles", batch(7)}}.dump();
    large = ordered_json{{"title", "כיתה"}, {"perPage", 4}, {"solutions", true}, {"puzzles", batch(60)}}.dump();
  }

  std::vector<Row> rows;
  Memory memory;
  {
    Program once(false), warm(true);
    for (auto [what, booklet] : {std::pair{"7 at 2 per page", &small}, std::pair{"60 at 4 per page", &large}}) {
      Row row{what, 0, 0};
      for (auto [p, into] : {std::pair{&once, &row.once}, std::pair{&warm, &row.warm}}) {
        p->save(*booklet);  // the warm-up
        std::vector<double> ms, built, laidOut;
        for (int i = 0; i < samples; i++) {
          ms.push_back(p->save(*booklet));
          if (p != &warm) continue;
          const kv::PdfEngine::PageTimes page = warm.scratch.inst->app().pdf->lastPage();
          built.push_back(page.built);
          laidOut.push_back(page.laidOut);
        }
        *into = median(ms);
        if (p == &warm) row.built = middle(built), row.laidOut = middle(laidOut);
      }
      rows.push_back(row);
    }
    memory = groupMemory(warm.scratch.inst->app().pdf->processId());
  }
  Row first{"first PDF after start", 0, 0};
  for (auto [warm, into] : {std::pair{false, &first.once}, std::pair{true, &first.warm}}) {
    std::vector<double> ms;
    for (int i = 0; i < samples; i++) ms.push_back(Program(warm).save(small));
    *into = median(ms);
  }
  rows.push_back(first);

  std::printf("%-24s %12s %12s %8s %14s %14s   (median of %d, ms)\n", "booklet", "one-shot", "warm", "ratio",
              "page built", "page laid out", samples);
  ordered_json out = ordered_json::array();
  for (const Row& r : rows) {
    std::printf("%-24s %12.0f %12.0f %7.1fx", r.what.c_str(), r.once, r.warm, r.warm > 0 ? r.once / r.warm : 0);
    if (r.built >= 0) std::printf(" %14.0f %14.0f", r.built, r.laidOut);
    std::printf("\n");
    ordered_json row = {{"booklet", r.what}, {"oneShotMs", r.once}, {"warmMs", r.warm}};
    if (r.built >= 0) row["pageBuiltMs"] = r.built, row["pageLaidOutMs"] = r.laidOut;
    out.push_back(row);
  }
  std::printf("warm engine memory: %.0f MiB proportional (%.0f MiB resident, shared pages counted per process)\n",
              memory.pss, memory.rss);
  std::printf(
      "%s\n",
      ordered_json{{"samples", samples}, {"rows", out}, {"enginePssMiB", memory.pss}, {"engineRssMiB", memory.rss}}
          .dump()
          .c_str());
  return 0;
}
