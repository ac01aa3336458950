/*
 * Lets one process per data folder hold the claim and points a later start at it. main calls
 * claimUser first: the holder saves its port, base, secret and pid with writeRecord, while a
 * refused process polls runningInstance for them. Either way the window comes from openWindow,
 * which writes a page leading to launchAddress and opens that file. The processes meet here
 * through files in the data folder, so parseRecord checks every field read back.
 */
#include "app/user_instance.h"

#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/refusal_texts.h"
#include "base/json.h"
#include "platform/platform.h"

namespace kv {
namespace {

// A start that finds the claim held but no record yet meets an instance that
// is still starting; it looks again this often.
constexpr auto kRecordPoll = std::chrono::milliseconds(50);
constexpr std::size_t kSecretDigits = 48;
constexpr const char* kWindowNotOpened = "לא הצלחנו לפתוח את חלון התוכנה";

bool isSecret(const std::string& s) {
  return s.size() == kSecretDigits && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A slash and then 48 hex digits, 49 characters in all; a trailing slash fails, since
// launchAddress adds its own.
bool isBase(const std::string& s) { return !s.empty() && s[0] == '/' && isSecret(s.substr(1)); }

}  // namespace

std::string encodeRecord(const LaunchRecord& r) {
  return jsonText(nlohmann::json{{"port", r.port}, {"base", r.base}, {"secret", r.secret}, {"pid", r.pid}});
}

std::optional<LaunchRecord> parseRecord(const std::string& text) {
  // With exceptions off, malformed text gives a discarded value, which is no object and so ends at
  // the next test.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto port = j.find("port");
  auto base = j.find("base");
  auto secret = j.find("secret");
  auto pid = j.find("pid");
  if (port == j.end() || base == j.end() || secret == j.end() || pid == j.end()) return std::nullopt;
  if (!port->is_number_integer() || !base->is_string() || !secret->is_string() || !pid->is_number_unsigned())
    return std::nullopt;
  LaunchRecord r{port->get<int>(), base->get<std::string>(), secret->get<std::string>(), pid->get<unsigned long>()};
  // Port 0 or 70000, or pid 0, drops the whole record.
  if (r.port <= 0 || r.port > 65535 || !isBase(r.base) || !isSecret(r.secret) || r.pid == 0) return std::nullopt;
  return r;
}

std::string recordPath(const std::string& dataDir) { return platform::join(dataDir, "instance.json"); }
std::string lockPath(const std::string& dataDir) { return platform::join(dataDir, "instance.lock"); }
std::string windowFilePath(const std::string& dataDir) { return platform::join(dataDir, "window.html"); }

bool claimUser(const std::string& dataDir) {
  (void)platform::makeDirs(dataDir);  // a failure shows as a claim that cannot be taken
  return platform::lockForLife(lockPath(dataDir));
}

std::optional<LaunchRecord> runningInstance(const std::string& dataDir, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (auto text = platform::readFile(recordPath(dataDir))) {
      std::optional<LaunchRecord> r = parseRecord(*text);
      // The file outlives its process, so the pid must be alive; our own pid here means a stale
      // record whose number the system has given to this process.
      if (r && r->pid != platform::processId() && platform::processAlive(r->pid)) return r;
    }
    // Tested after the read, so a zero wait still looks once; the default 3 s allows about 60
    // looks, 50 ms apart.
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(kRecordPoll);
  }
}

Error writeRecord(const std::string& dataDir, const LaunchRecord& r) {
  if (Error e = platform::makeDirs(dataDir)) return e;
  return platform::writePrivateFile(recordPath(dataDir), encodeRecord(r));
}

std::string launchAddress(const LaunchRecord& r) {
  return originOf(r.port) + r.base + "/?" + kLaunchParam + "=" + r.secret;
}

std::string windowFile(const LaunchRecord& r) {
  // The address holds digits, letters and URL punctuation only, so it stands in
  // the page as it is.
  const std::string to = launchAddress(r);
  // Three ways to one address: refresh, script and a link to click; replace keeps this page out of
  // the browser's history.
  return "<!DOCTYPE html>\n<html lang=\"he\" dir=\"rtl\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"refresh\" content=\"0;url=" +
         to +
         "\">\n<title>Kavrilon</title>\n</head>\n"
         "<body>\n<p><a href=\"" +
         to +
         "\">Kavrilon</a></p>\n"
         "<script>location.replace(\"" +
         to + "\");</script>\n</body>\n</html>\n";
}

Error openWindow(const std::string& dataDir, const LaunchRecord& r) {
  const std::string file = windowFilePath(dataDir);
  // Without its file the window cannot be opened without the secret showing.
  (void)platform::makeDirs(dataDir);  // a failure shows in the write, with its cause
  if (Error e = platform::writePrivateFile(file, windowFile(r))) {
    const std::string why = refusalReason(e, dataDir);
    // Only a full disk gets advice; an unnamed cause falls through to the folder and the
    // platform's own error text.
    if (platform::isDiskFull(e)) return kWindowNotOpened + why + "." + kFreeSomeSpace;
    if (!why.empty()) return kWindowNotOpened + why + ".";
    return kWindowNotOpened + std::string(" כי לא הצלחנו לכתוב בתיקייה ") + dataDir + " (" + *e + ").";
  }
  if (platform::openApp(platform::fileUrl(file))) return kWindowNotOpened + std::string(" כי לא נמצא במחשב דפדפן.");
  return std::nullopt;
}

}  // namespace kv
