// The child of the crash test: a whole server on the given folders, saving
// drafts and Word files through its own routes as fast as it can until it is
// killed. It says "ready" on standard output after its first round.
#include <cstdio>
#include <string>

#include "engine/generate.h"
#include "model/booklet.h"
#include "support.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  kv::Config cfg;
  cfg.settingsPath = argv[1];
  cfg.outputDir = argv[2];
  cfg.dataDir = std::string(argv[2]) + "-data";
  kvtest::Server s(cfg);
  kv::Booklet b;
  b.Title = "crash";
  b.PerPage = 4;
  b.Solutions = true;
  for (int i = 0; i < 2; ++i) b.Puzzles.push_back(kv::generate(9, "easy", i));
  const std::string booklet = kv::jsonText(kv::toJson(b));
  if (s.post("/api/accept").status != 200) return 3;
  for (long round = 0;; ++round) {
    // Drafts of varying size, so that some writes take long enough to be cut.
    std::string draft = "{\"round\":" + std::to_string(round) + ",\"pad\":\"" +
                        std::string(static_cast<std::size_t>(round % 7) * 20000, 'x') + "\"}";
    if (s.post("/api/draft", draft).status != 200) return 4;
    if (s.post("/api/docx", booklet).status != 200) return 5;
    if (round == 0) {
      std::puts("ready");
      std::fflush(stdout);
    }
  }
}
