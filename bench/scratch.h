// A whole program for a benchmark to talk to: its own port and folders under
// the temporary folder, and no idle end while the benchmark runs.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/app.h"

namespace kvbench {

inline kv::Config scratchConfig(const std::string& name) {
  const std::string dir = (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))).string();
  kv::Config cfg;
  cfg.port = 0;
  cfg.settingsPath = dir + "/settings.json";
  cfg.outputDir = dir + "/out";
  cfg.dataDir = dir + "/data";
  cfg.idleLimit = std::chrono::hours(1);
  return cfg;
}

// The folder the config's files live in, to remove afterwards.
inline std::string scratchDir(const kv::Config& cfg) {
  return std::filesystem::path(cfg.settingsPath).parent_path().string();
}

}  // namespace kvbench
