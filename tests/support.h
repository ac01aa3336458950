// Test helpers: a scratch folder, an in-process server on a free port and a
// small HTTP client that speaks to it over a real socket.
#pragma once

#include <cstdint>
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

// A raw client connection to 127.0.0.1, for what a request helper cannot do:
// hold a connection, send a request in pieces, read replies one by one.
#ifdef _WIN32
using Socket = std::uintptr_t;  // SOCKET
#else
using Socket = int;
#endif
struct Raw {
  explicit Raw(int port);
  ~Raw();
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;
  bool ok() const;
  bool put(const std::string& bytes);
  // Everything until the server closes the connection (or 10 s pass).
  std::string all();
  // One whole reply (head and Content-Length body), or "" when the
  // connection ends first.
  std::string reply();
  // Adds what the server sends next, waiting up to `ms` for it; false when the
  // connection has ended.
  bool some(std::string& got, int ms);
  static std::string lowered(std::string t);
  Socket s;
  std::string rest;  // received beyond the last whole reply
};
void endWriting(Socket s);  // the client's half of the connection ends
int statusOf(const std::string& reply);
std::string bodyOf(const std::string& reply);
// A request's head for 127.0.0.1:port, with extra header lines.
std::string head(const std::string& method, const std::string& target, int port, const std::string& extra = "");
// The load tests hold thousands of sockets, both ends in this process: raises
// the descriptor limit to `want` where allowed.
bool enoughDescriptors(unsigned long want);

// A whole server on a free port, with its files in a scratch folder.
struct Server {
  explicit Server(kv::Config cfg = {});  // empty places are filled from `dir`
  ~Server();
  TempDir dir;
  std::unique_ptr<kv::Instance> inst;
  int port() const { return inst->app().port; }
  const std::string& token() const { return inst->app().token; }
  kv::App& app() { return inst->app(); }
  // The address of a page or route under the run's base ("/api/ping" -> "BASE/api/ping").
  std::string at(const std::string& target) const { return inst->app().base + target; }
  // POST with the token, and GET, to a target under the base.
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
