// PDF through the browser engine: it loads the print page headless and prints
// it to a file; the program has no PDF writer of its own.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace kv {

// What a PDF run needs to know of the program.
struct PdfJob {
  std::string browser;  // the engine's executable; "" = none
  std::string dataDir;  // the program's data folder; the engine's profile goes under it
  std::chrono::milliseconds timeout{60000};
};

// The engine's arguments: the eight it is always given, address last, with the
// platform's own (browserExtraArgs) just before the address.
std::vector<std::string> pdfArgs(const PdfJob& job, const std::string& address, const std::string& partPath);

// Another free path for the PDF when its chosen one was taken meanwhile; none
// when no name is left.
using NextPath = std::function<std::optional<std::string>()>;

// Runs job.browser once on `address`, waits at most job.timeout, and places
// the printed file with placePDF. The address carries a key that opens a
// booklet, and a command line is readable by every user of the machine: so
// the engine is given a file of this user's alone (in job.dataDir) that sends
// it on to the address. Errors: "no edge", "no pdf", "timeout", or the
// start's or the move's own error. A timed-out engine is killed and its
// partial file removed.
[[nodiscard]] Error makePDF(const PdfJob& job, const std::string& address, std::string& path,
                            const NextPath& next = nullptr);

// Removes the forwarding pages that a killed run left in `dataDir`. Only one
// instance runs per user, so at its start none of them is in use.
void removeStaleForwarders(const std::string& dataDir);

// Moves the printed file (at least 1000 bytes) from `path` + kPartSuffix to
// `path`, never over an existing file: when one has appeared there, `next`
// names the place instead, and `path` is updated to where the PDF went.
// Errors: "no pdf" (the file is removed), "no free name" or the move's own.
[[nodiscard]] Error placePDF(std::string& path, const NextPath& next = nullptr);

}  // namespace kv
