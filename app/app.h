// The server's one shared state record and the settings it runs with.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "model/booklet.h"
#include "output/pdf_engine.h"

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
  // Written by an administrator for every user of the machine; only its
  // "accepted" is read. "" = none.
  std::string machineSettingsPath;
  std::string outputDir;  // folder for saved booklets
  std::string dataDir;    // browser profiles
  std::string browser;    // browser engine executable; "" = none
  bool warmPdf = true;    // false: every PDF is a one-shot print, as when no warm engine can be had
};

Config defaultConfig();  // the constants and the platform's places

// The query key of the launch secret on "/" (the window's first address).
inline constexpr const char* kLaunchParam = "s";

struct App {
  Config cfg;
  int port = 0;       // the port actually listened on
  std::string token;  // written before serving, then only read
  // Where the pages and the API stand: "/" and a secret of this run. A window
  // left from an earlier run knows only that run's base, so whatever listens
  // on that run's port later never gets this run's cookie (see Site).
  std::string base;
  // The window's way in: the launch secret opens the page that carries the
  // token and sets the session cookie, which opens it again on a reload.
  // These are written before serving, then only read.
  std::string launchSecret;
  std::string session;
  std::mutex mu;  // guards settings, last, ping, windows and printJobs
  Settings settings;
  std::shared_ptr<const Booklet> last;  // what "/print" with the token shows: the window's print and preview
  std::chrono::steady_clock::time_point ping;
  int windows = 0;  // windows holding their line open ("/api/life")
  // The booklet of each PDF job running now, under its key (PrintKey).
  std::map<std::string, std::shared_ptr<const Booklet>> printJobs;
  std::unique_ptr<PdfEngine> pdf;  // the warm engine; made before serving, null when none is used
  std::mutex saveMu;               // serialises writes of settings.json; taken before mu, never inside it

  // The address of the pages and the API, without a trailing slash.
  std::string site() const { return originOf(port) + base; }
};

}  // namespace kv
