// A whole program for a benchmark to talk to: its own port and folders under
// the temporary folder, and no idle end while the benchmark runs.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/instance.h"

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

// A started program and the folder its files live in.
struct Scratch {
  std::unique_ptr<kv::Instance> inst;  // null when no port could be had (said on stdout)
  std::string dir;
};

inline Scratch startScratch(const std::string& name) {
  const kv::Config cfg = scratchConfig(name);
  Scratch s{kv::Instance::bind(cfg), scratchDir(cfg)};
  if (s.inst)
    s.inst->start([] {});
  else
    std::printf("%s: cannot bind a port\n", name.c_str());
  return s;
}

// Removes the program's folder; the program has stopped or the process ends.
inline void removeScratch(const Scratch& s) {
  std::error_code ec;
  std::filesystem::remove_all(s.dir, ec);
}

}  // namespace kvbench
