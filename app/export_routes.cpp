#include "app/export_routes.h"

#include <chrono>
#include <memory>
#include <mutex>

#include "app/page_routes.h"
#include "app/refusal_texts.h"
#include "base/json.h"
#include "model/booklet.h"
#include "output/docx.h"
#include "output/file_names.h"
#include "output/pdf.h"
#include "platform/platform.h"

namespace kv {
namespace {

constexpr const char* kFolderFailed = "לא הצלחנו ליצור את התיקייה ";
constexpr const char* kSaveFailed = "לא הצלחנו לשמור את הקובץ. אולי הוא פתוח בתוכנה אחרת?";
// The system refused: the folder is protected (Controlled Folder Access) or
// read-only. Saying "open in another program" would send the user looking in
// the wrong place, so the message names the refusal and the folder.
constexpr const char* kDeniedStart = "אין לתוכנה הרשאה לשמור בתיקייה ";
constexpr const char* kDeniedEnd = ". ייתכן שהתיקייה מוגנת או לקריאה בלבד.";
constexpr const char* kPdfFailed = "לא הצלחנו ליצור PDF. אפשר להשתמש בכפתור ההדפסה ולבחור \"שמירה כ-PDF\".";
// A full disk is said as such: no other program holds the file, and the print
// dialog would fail on the same disk.
constexpr const char* kWordNotSaved = "לא הצלחנו לשמור את הקובץ";
constexpr const char* kPdfNotMade = "לא הצלחנו ליצור PDF";
// The engine only says that it wrote nothing. With less than this free on the
// disk of the folder or of its profile (which alone takes several megabytes),
// the disk is taken to be the reason.
constexpr std::uint64_t kLowSpace = 16u << 20;

std::mutex& pdfRuns() {
  static std::mutex mu;
  return mu;
}

std::string lastElement(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string deniedIn(const std::string& folder) { return kDeniedStart + folder + kDeniedEnd; }

std::string diskFull(const char* what) { return std::string(what) + kDiskFullReason + "." + kFreeSomeSpace; }

// The message of a refused write by its cause; `otherwise` for a cause that
// is neither a refusal of the system nor a full disk.
std::string refused(const Error& e, const std::string& folder, const char* what, const std::string& otherwise) {
  if (platform::isDenied(e)) return deniedIn(folder);
  if (platform::isDiskFull(e)) return diskFull(what);
  return otherwise;
}

bool lowOnSpace(const std::string& dir) {
  auto free = platform::freeSpace(dir);
  return free && *free < kLowSpace;
}

std::mutex& wordSaves() {
  static std::mutex mu;
  return mu;
}

// The file is written whole under a temporary name beside its final one, then
// moved to the first free name without replacing anything: a save cut short
// (a kill, a full disk) never leaves a broken file under a name the user sees.
// A name taken between the look and the move moves on to the next one. Word
// saves take turns, so one temporary name is never written by two at once.
[[nodiscard]] Error saveWord(const std::string& folder, const std::string& stem, const std::string& bytes,
                             std::string& path) {
  std::lock_guard<std::mutex> turn(wordSaves());
  for (int tries = 0; tries < kMaxNames; tries++) {
    std::optional<std::string> p = uniquePath(folder, stem, ".docx");
    if (!p) break;
    const std::string part = *p + kPartSuffix;
    platform::removeFile(part);  // a leftover of a save that was cut short
    if (Error e = platform::writeNewFile(part, bytes)) return refused(e, folder, kWordNotSaved, kSaveFailed);
    bool taken = false;
    Error moved = platform::moveNoReplace(part, *p, &taken);
    platform::removeFile(part);
    if (!moved) {
      path = *p;
      return std::nullopt;
    }
    if (!taken) return refused(moved, folder, kWordNotSaved, kSaveFailed);
  }
  return kSaveFailed;
}

[[nodiscard]] Error savePDF(App& app, std::shared_ptr<const Booklet> booklet, const std::string& folder,
                            const std::string& stem, std::string& path) {
  auto next = [&] { return uniquePath(folder, stem, ".pdf"); };
  std::optional<std::string> p = next();
  if (!p) return kPdfFailed;
  path = *p;
  // The engine would only say that it wrote nothing; a refused folder is told
  // apart before it starts.
  const std::string part = path + kPartSuffix;
  if (Error e = platform::writeNewFile(part, "")) {
    if (platform::isDenied(e) || platform::isDiskFull(e)) return refused(e, folder, kPdfNotMade, kPdfFailed);
  }
  platform::removeFile(part);
  // The engine renders "/print" with this job's key, which shows this
  // booklet whatever is printed or saved meanwhile.
  PrintKey key(app, std::move(booklet));
  std::string address = app.site() + "/print?k=" + key.value();
  // Which of the engine's failures it was does not help the user; the print
  // button does the same job through the print dialog.
  auto failed = [&](const Error& e) -> Error {
    if (platform::isDiskFull(e) || lowOnSpace(folder) || lowOnSpace(app.cfg.dataDir)) return diskFull(kPdfNotMade);
    return kPdfFailed;
  };
  // The warm engine first; when it cannot be had or fails, a one-shot print
  // as before.
  const auto started = std::chrono::steady_clock::now();
  if (app.pdf) {
    Error warm = app.pdf->print(address, part);
    if (!warm) {
      if (Error e = placePDF(path, next)) return failed(e);
      return std::nullopt;
    }
    // The engine printed, the disk refused the file: a second engine would meet the same disk.
    if (platform::isDiskFull(warm) || platform::isDenied(warm)) return failed(warm);
  }
  platform::removeFile(part);
  // The one-shot print gets what is left of the time a PDF may take.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(app.cfg.pdfTimeout -
                                                                          (std::chrono::steady_clock::now() - started));
  if (Error e = makePDF(PdfJob{app.cfg.browser, app.cfg.dataDir, left}, address, path, next)) return failed(e);
  return std::nullopt;
}

}  // namespace

void removeStaleParts(const std::string& folder) {
  auto endsWith = [](const std::string& s, const std::string& tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  for (const std::string& name : platform::listDir(folder))
    if (endsWith(name, std::string(".docx") + kPartSuffix) || endsWith(name, std::string(".pdf") + kPartSuffix))
      platform::removeFile(platform::join(folder, name));
}

ApiHandler exportApi(App& app, std::string kind) {
  return [&app, kind = std::move(kind)](Request& r, Response& w) -> Error {
    Booklet b;
    if (Error e = parseBooklet(r.readBody(kBookletLimit).bytes, b)) return e;
    auto booklet = std::make_shared<const Booklet>(std::move(b));
    // One PDF at a time: two engines on one profile folder would not both
    // print, and two saves of one title would share a temporary name.
    std::unique_lock<std::mutex> pdfTurn(pdfRuns(), std::defer_lock);
    if (kind != "docx") pdfTurn.lock();

    const std::string& folder = app.cfg.outputDir;
    if (Error e = platform::makeDirs(folder))
      return refused(e, folder, kind == "docx" ? kWordNotSaved : kPdfNotMade, kFolderFailed + folder);
    const std::string stem = fileName(booklet->Title);

    std::string path;
    if (kind == "docx") {
      std::string bytes;
      if (Error e = buildDocx(*booklet, bytes)) return e;
      if (Error e = saveWord(folder, stem, bytes, path)) return e;
    } else if (Error e = savePDF(app, booklet, folder, stem, path)) {
      return e;
    }

    nlohmann::json out;
    out["path"] = path;
    out["name"] = lastElement(path);
    reply(w, jsonText(out));
    return std::nullopt;
  };
}

}  // namespace kv
