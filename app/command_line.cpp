#include "app/command_line.h"

#include <chrono>

#include "app/user_instance.h"
#include "kavrilon_version.h"
#include "platform/platform.h"

namespace kv {
namespace {

// How long the running instance gets to end when asked, before it is ended outright.
constexpr auto kEndWait = std::chrono::seconds(5);
constexpr int kStayed = 1, kUnknown = 2;

const char* const kUsage =
    "Usage: kavrilon [--version | --help | --quit]\n"
    "Makes sudoku booklets in Hebrew; without an option it opens its window.\n"
    "  --version  print the version and end\n"
    "  --help     print this text and end\n"
    "  --quit     end this user's running Kavrilon (its settings are already saved)\n";

}  // namespace

int runOption(const std::string& option, const std::string& dataDir, std::string& out, std::string& err) {
  if (option == "--version") {
    out += std::string("Kavrilon ") + KAVRILON_VERSION + "\n";
    return 0;
  }
  if (option == "--help") {
    out += kUsage;
    return 0;
  }
  if (option == "--quit") {
    // No data folder, or the claim free: nothing of this user runs. (Taking
    // the claim here is harmless, it ends with this process; the folder is
    // not made for it, as an installer asks also where the program never ran.)
    if (platform::pathState(dataDir) == platform::PathState::Missing || claimUser(dataDir)) return 0;
    auto running = runningInstance(dataDir);
    if (!running) return 0;
    return platform::endProcess(running->pid, kEndWait) ? 0 : kStayed;
  }
  err += "kavrilon: unknown option " + option + "\n" + kUsage;
  return kUnknown;
}

}  // namespace kv
