// One instance per user. The running instance records its address in the
// user's own data folder, where only that user can read it; a second start by
// the same user finds it there and opens a window on it. Another user's
// instance, or another program on the preferred port, is never spoken to.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/error.h"

namespace kv {

// What a second start needs to open a window on the running instance.
struct LaunchRecord {
  int port = 0;
  std::string base;    // where its pages stand (App::base)
  std::string secret;  // opens the page that carries the token (App::launchSecret)
  unsigned long pid = 0;
};

std::string encodeRecord(const LaunchRecord& r);
std::optional<LaunchRecord> parseRecord(const std::string& text);  // none unless every field is sound

// The files in the data folder.
std::string recordPath(const std::string& dataDir);
std::string lockPath(const std::string& dataDir);
std::string windowFilePath(const std::string& dataDir);

// Makes this process the user's instance: true when no other process of the
// user holds the claim. Held until the process ends.
bool claimUser(const std::string& dataDir);
// The record of the user's running instance, waiting briefly for one that is
// starting; none when there is no live one.
std::optional<LaunchRecord> runningInstance(const std::string& dataDir,
                                            std::chrono::milliseconds wait = std::chrono::seconds(3));
// Writes the record, readable by this user alone, replacing any stale one.
[[nodiscard]] Error writeRecord(const std::string& dataDir, const LaunchRecord& r);

// The first address of the window: the main page with the launch secret.
std::string launchAddress(const LaunchRecord& r);
// A small page that sends its browser on to the launch address. The window
// is opened on this file, so the secret never stands on a command line, which
// other users of the machine can read.
std::string windowFile(const LaunchRecord& r);
// Writes the window file (readable by this user alone) and opens the window on
// it. The error is the Hebrew sentence that tells the user why no window came.
[[nodiscard]] Error openWindow(const std::string& dataDir, const LaunchRecord& r);

}  // namespace kv
