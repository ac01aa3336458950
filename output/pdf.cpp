#include "output/pdf.h"

#include "base/json.h"
#include "output/file_names.h"
#include "platform/platform.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace kv {
namespace {

constexpr std::uint64_t kMinPdfBytes = 1000;  // anything smaller is no usable PDF
// After a kill, how long to wait for the process to be gone before its partial
// file is removed; a killed process ends at once, this only bounds a stuck one.
constexpr std::chrono::seconds kReapWait{10};

// The one-slot queue between the waiting task and the caller: the task fills it
// once and never blocks, so it can finish even after the caller gave up.
struct Ended {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
};

}  // namespace

std::vector<std::string> pdfArgs(const PdfJob& job, const std::string& address, const std::string& partPath) {
  std::vector<std::string> args = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      "--user-data-dir=" + platform::join(job.dataDir, "pdf"),
      "--virtual-time-budget=4000",
      "--print-to-pdf=" + partPath,
  };
  for (std::string& a : platform::browserExtraArgs()) args.push_back(std::move(a));
  args.push_back(address);
  return args;
}

namespace {

constexpr std::string_view kForwarderPrefix = "print-";
constexpr std::string_view kForwarderSuffix = ".html";
constexpr std::size_t kForwarderKeyDigits = 24;

bool isForwarderName(std::string_view name) {
  if (name.size() != kForwarderPrefix.size() + kForwarderKeyDigits + kForwarderSuffix.size()) return false;
  if (!name.starts_with(kForwarderPrefix) || !name.ends_with(kForwarderSuffix)) return false;
  std::string_view key = name.substr(kForwarderPrefix.size(), kForwarderKeyDigits);
  return key.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The page the one-shot engine is pointed at: it goes on to the address at
// once. Its name is random, its content readable by this user alone.
[[nodiscard]] Error writeForwarder(const std::string& dataDir, const std::string& address, std::string& path) {
  unsigned char bytes[12];
  if (!platform::secureRandom(bytes, sizeof bytes)) return "no random source";
  static const char digits[] = "0123456789abcdef";
  std::string name(kForwarderPrefix);
  for (unsigned char b : bytes) {
    name += digits[b >> 4];
    name += digits[b & 15];
  }
  if (Error e = platform::makeDirs(dataDir)) return e;
  path = platform::join(dataDir, name + std::string(kForwarderSuffix));
  // jsonText escapes <, > and &, so the address cannot end the script early.
  return platform::writePrivateFile(path, "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n<script>location.replace(" +
                                              jsonText(nlohmann::json(address)) + ")</script>\n");
}

}  // namespace

void removeStaleForwarders(const std::string& dataDir) {
  for (const std::string& entry : platform::listDir(dataDir))
    if (isForwarderName(entry)) platform::removeFile(platform::join(dataDir, entry));
}

Error makePDF(const PdfJob& job, const std::string& address, std::string& path, const NextPath& next) {
  if (job.browser.empty()) return "no edge";
  const std::string part = path + kPartSuffix;
  std::string forwarder;
  if (Error e = writeForwarder(job.dataDir, address, forwarder)) return e;
  struct Gone {
    const std::string& path;
    ~Gone() { platform::removeFile(path); }
  } gone{forwarder};

  platform::Child child;
  if (Error e = platform::startProcess(job.browser, pdfArgs(job, platform::fileUrl(forwarder), part), true, child))
    return e;

  auto ended = std::make_shared<Ended>();
  try {
    // The handle is released only after `done` is set under the lock, and the
    // caller kills only while `done` is false under that lock: a kill never
    // reaches a process that took over a released pid or handle.
    std::thread([ended, child]() mutable {
      platform::awaitExit(child);
      {
        std::lock_guard<std::mutex> lk(ended->mu);
        ended->done = true;
        ended->cv.notify_all();
      }
      platform::releaseProcess(child);
    }).detach();
  } catch (const std::system_error&) {  // no thread to be had: do not leave the engine running
    platform::killProcess(child);
    platform::waitProcess(child);
    platform::removeFile(part);
    return "no waiting task";
  }

  {
    std::unique_lock<std::mutex> lk(ended->mu);
    if (!ended->cv.wait_for(lk, job.timeout, [&] { return ended->done; })) {
      platform::killProcess(child);
      // Remove the half-written file only once nothing writes to it any more,
      // so no fragment is left beside the user's documents.
      if (ended->cv.wait_for(lk, kReapWait, [&] { return ended->done; })) platform::removeFile(part);
      return "timeout";
    }
  }
  return placePDF(path, next);
}

Error placePDF(std::string& path, const NextPath& next) {
  const std::string part = path + kPartSuffix;
  // The engine's exit status says nothing useful; the file it left does.
  auto size = platform::fileSize(part);
  if (!size || *size < kMinPdfBytes) {
    platform::removeFile(part);
    return "no pdf";
  }
  // The engine's file takes its umask's leave (0666 under umask 000); the
  // user's documents are 0644 whoever wrote them.
  (void)platform::limitToOwnFileMode(part);
  for (int tries = 0; tries < kMaxNames; tries++) {
    bool taken = false;
    Error e = platform::moveNoReplace(part, path, &taken);
    if (!e || !taken) return e;  // done, or a failed move: the file stays for the user
    std::optional<std::string> other = next ? next() : std::nullopt;
    if (!other) break;
    path = *other;
  }
  platform::removeFile(part);
  return "no free name";
}

}  // namespace kv
