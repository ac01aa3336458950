// A browser engine kept running for PDF exports. Started once, headless, it
// takes its commands over the DevTools protocol on a pipe of its own, so no
// other process can reach it, and prints each page in a fraction of the time
// a fresh start would take.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/error.h"
#include "output/pdf.h"

namespace kv {

class PdfEngine {
 public:
  explicit PdfEngine(PdfJob job);
  ~PdfEngine();  // ends the engine
  PdfEngine(const PdfEngine&) = delete;
  PdfEngine& operator=(const PdfEngine&) = delete;

  // Starts the engine in the background when none is running; returns at once.
  void warmUp();
  // Loads `address` in a new tab and prints it (A4, backgrounds, no header or
  // footer) into a new file at `partPath`. Errors when no engine can be had,
  // when it dies, when the page does not load with status 200 or when it all
  // takes longer than the job's timeout; an engine that failed is ended, and
  // the next call starts a new one.
  [[nodiscard]] Error print(const std::string& address, const std::string& partPath);
  // The running engine's process id; 0 while none runs.
  unsigned long processId();

  // When the page of the last print said its sheets were built and laid out,
  // in milliseconds from its start (negative where it did not say): what the
  // PDF benchmark reports of the page itself.
  struct PageTimes {
    double built = -1, laidOut = -1;
  };
  PageTimes lastPage();

  struct Link;  // one engine process and its pipe

 private:
  std::shared_ptr<Link> current(bool start);
  [[nodiscard]] Error printOn(const std::shared_ptr<Link>& link, const std::string& address,
                              const std::string& partPath);

  PdfJob job_;
  std::mutex mu_;
  std::shared_ptr<Link> link_;
  PageTimes lastPage_;  // guarded by mu_
};

// The arguments of the warm engine (the pipe's own switch is added when it starts).
std::vector<std::string> pdfEngineArgs(const PdfJob& job);

}  // namespace kv
