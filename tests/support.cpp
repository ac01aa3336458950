#include "support.h"

#include <httplib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <random>

namespace kvtest {

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) n++;
  return n;
}

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp: try random names until one is new.
  std::random_device rd;
  for (int i = 0; i < 100 && path.empty(); ++i) {
    auto p = std::filesystem::temp_directory_path() / ("kavrilon-test-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) path = p.string();
  }
#else
  std::string tmpl = (std::filesystem::temp_directory_path() / "kavrilon-test-XXXXXX").string();
  path = mkdtemp(tmpl.data()) ? tmpl : "";
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

std::string HttpResult::header(const std::string& name) const {
  for (auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return "";
}

HttpResult request(int port, const std::string& method, const std::string& target, const std::string& body,
                   std::vector<std::pair<std::string, std::string>> headers) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_keep_alive(false);
  cli.set_read_timeout(120, 0);
  httplib::Request req;
  req.method = method;
  req.path = target;
  req.body = body;
  bool hasHost = false;
  for (auto& [k, v] : headers) {
    req.headers.emplace(k, v);
    if (strcasecmp(k.c_str(), "Host") == 0) hasHost = true;
  }
  if (!hasHost) req.headers.emplace("Host", "127.0.0.1:" + std::to_string(port));
  if (!body.empty() && !req.has_header("Content-Type")) req.headers.emplace("Content-Type", "application/json");
  HttpResult out;
  auto res = cli.send(req);
  if (!res) return out;
  out.status = res->status;
  out.body = res->body;
  for (auto& [k, v] : res->headers) out.headers.emplace_back(k, v);
  return out;
}

Server::Server(kv::Config cfg) {
  if (cfg.port == kv::kPort) cfg.port = 0;
  if (cfg.settingsPath.empty()) cfg.settingsPath = dir.file("config/Sudoku/settings.json");
  if (cfg.outputDir.empty()) cfg.outputDir = dir.file("Documents/סודוקו");
  if (cfg.dataDir.empty()) cfg.dataDir = dir.file("cache/Sudoku");
  inst = kv::Instance::bind(cfg);
  if (!inst) std::abort();
  inst->start([] {});
}

Server::~Server() {
  if (inst) inst->stop();
}

HttpResult Server::post(const std::string& path, const std::string& body) {
  return request(port(), "POST", path, body, {{"X-Token", token()}});
}

HttpResult Server::get(const std::string& target) { return request(port(), "GET", target); }

}  // namespace kvtest
