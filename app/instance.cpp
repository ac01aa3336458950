#include "app/instance.h"

#include <cstdlib>

#include "app/export_routes.h"
#include "app/page_routes.h"
#include "app/route_table.h"
#include "app/settings_file.h"
#include "app/user_instance.h"
#include "engine/generate.h"
#include "output/pdf.h"
#include "platform/platform.h"

namespace kv {

std::string newToken() {
  unsigned char bytes[24];
  // Without the system's secure source there is no safe token; the program
  // cannot guard its API, so it does not run.
  if (!platform::secureRandom(bytes, sizeof bytes)) std::abort();
  static const char digits[] = "0123456789abcdef";
  std::string t;
  for (unsigned char b : bytes) {
    t += digits[b >> 4];
    t += digits[b & 15];
  }
  return t;
}

Config defaultConfig() {
  Config c;
  c.settingsPath = settingsPath();
  c.machineSettingsPath = platform::machineSettingsPath();
  c.outputDir = outputDir();
  c.dataDir = platform::dataDir();
  c.browser = platform::edgePath();
  return c;
}

std::unique_ptr<Instance> Instance::bind(Config cfg) {
  std::unique_ptr<Instance> inst(new Instance);
  if (!inst->http_.bind(cfg.port)) return nullptr;
  inst->app_ = std::make_unique<App>();
  inst->app_->cfg = std::move(cfg);
  inst->app_->port = inst->http_.port();
  return inst;
}

void Instance::start(std::function<void()> onIdle) {
  App& app = *app_;
  initEngine();  // the read-only tables every request shares, built before serving
  app.token = newToken();
  app.base = newToken().insert(0, 1, '/');
  app.launchSecret = newToken();
  app.session = newToken();
  // One instance runs per user (see claimUser), so any temporary file of ours
  // that is still there was left by a run that was killed mid-save.
  for (const std::string& file : {app.cfg.settingsPath, recordPath(app.cfg.dataDir), windowFilePath(app.cfg.dataDir)})
    platform::removeStaleTemps(file);
  removeStaleParts(app.cfg.outputDir);
  removeStaleForwarders(app.cfg.dataDir);
  app.settings = loadSettings(app.cfg.settingsPath);
  // Terms accepted for the whole machine (a school's install) count for every user.
  if (!app.cfg.machineSettingsPath.empty() && loadSettings(app.cfg.machineSettingsPath).Accepted)
    app.settings.Accepted = true;
  app.ping = std::chrono::steady_clock::now();
  // Made now, started only when the user first prints or saves a PDF: most
  // runs never need it, and it would take its share of the machine from the
  // window that is just opening.
  if (!app.cfg.browser.empty() && app.cfg.warmPdf)
    // Half the time a PDF may take: a warm engine that is stuck leaves the
    // one-shot print the rest.
    app.pdf = std::make_unique<PdfEngine>(PdfJob{app.cfg.browser, app.cfg.dataDir, app.cfg.pdfTimeout / 2});

  // The watchdog: while a window holds its line open the program lives; once
  // the last one has closed and no call has come for the idle limit (no
  // window ever opened, or the last one was closed), it ends by itself.
  watchdog_ = std::thread([this, onIdle = std::move(onIdle)] {
    auto period = app_->cfg.watchPeriod;
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock<std::mutex> lk(stopMu_);
    while (!stopCv_.wait_until(lk, next, [&] { return stopping_; })) {
      next += period;
      std::chrono::steady_clock::duration idle{};
      {
        std::lock_guard<std::mutex> g(app_->mu);
        if (app_->windows == 0) idle = std::chrono::steady_clock::now() - app_->ping;
      }
      if (idle > app_->cfg.idleLimit) {
        lk.unlock();
        onIdle();
        return;
      }
    }
  });

  GuardKeys keys{app.token, [&app] {
                   std::lock_guard<std::mutex> lk(app.mu);
                   app.ping = std::chrono::steady_clock::now();
                 }};
  Handler router = makeRouter(app.port, keys, routeTable(app), Site{app.base, outsidePage()});
  serving_ = std::thread([this, router] { http_.serve(router); });
}

void Instance::wait() {
  if (serving_.joinable()) serving_.join();
}

void Instance::stop() {
  {
    std::lock_guard<std::mutex> lk(stopMu_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  http_.stop();
  if (serving_.joinable()) serving_.join();
  if (watchdog_.joinable() && watchdog_.get_id() != std::this_thread::get_id()) watchdog_.join();
}

Instance::~Instance() {
  stop();
  if (watchdog_.joinable()) watchdog_.detach();
}

}  // namespace kv
