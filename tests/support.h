// Test helpers: a scratch folder, an in-process server on a free port and a
// small HTTP client that speaks to it over a real socket.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/instance.h"

namespace kvtest {

// How often `what` occurs in `s`, not overlapping.
std::size_t count(const std::string& s, const std::string& what);

// A fresh folder under the system's temp folder, removed with the object.
struct TempDir {
  TempDir();
  ~TempDir();
  std::string path;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

struct HttpResult {
  int status = 0;  // 0 = no answer
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string header(const std::string& name) const;
};

// Raw request over a fresh connection. Headers are sent as given (no token
// added); Host is 127.0.0.1:port unless given.
HttpResult request(int port, const std::string& method, const std::string& target, const std::string& body = "",
                   std::vector<std::pair<std::string, std::string>> headers = {});

// A whole server on a free port, with its files in a scratch folder.
struct Server {
  explicit Server(kv::Config cfg = {});  // empty places are filled from `dir`
  ~Server();
  TempDir dir;
  std::unique_ptr<kv::Instance> inst;
  int port() const { return inst->app().port; }
  const std::string& token() const { return inst->app().token; }
  kv::App& app() { return inst->app(); }
  // POST with the token.
  HttpResult post(const std::string& path, const std::string& body = "");
  HttpResult get(const std::string& target);
};

// What a route answers a body it refuses: its own text with 400, or, for a
// body longer than the route takes, the server's "too large" with 413 from the
// declared length alone.
struct Refusal {
  int status;
  std::string body;
};
Refusal refusalOf(std::size_t bodySize, std::size_t limit, const std::string& routeText);

}  // namespace kvtest
