// The server's one shared state record and the settings it runs with.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "app/settings_file.h"
#include "model/booklet.h"

namespace kv {

inline constexpr int kPort = 47825;
// The program's own address on `port`, without a trailing slash.
inline std::string originOf(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// Fixed constants of the program; tests pass other values, the executable never does.
struct Config {
  int port = kPort;  // 0 = any free port
  std::chrono::milliseconds idleLimit{45000};
  std::chrono::milliseconds watchPeriod{5000};
  std::chrono::milliseconds pdfTimeout{60000};
  std::string settingsPath;  // file
  std::string outputDir;     // folder for saved booklets
  std::string dataDir;       // browser profiles
  std::string browser;       // browser engine executable; "" = none
};

Config defaultConfig();  // the constants and the platform's places

struct App {
  Config cfg;
  int port = 0;       // the port actually listened on
  std::string token;  // written before serving, then only read
  std::mutex mu;      // guards settings, last and ping
  Settings settings;
  std::shared_ptr<const Booklet> last;
  std::chrono::steady_clock::time_point ping;
  std::mutex saveMu;  // serialises writes of settings.json; taken before mu, never inside it

  std::string origin() const { return originOf(port); }
};

}  // namespace kv
