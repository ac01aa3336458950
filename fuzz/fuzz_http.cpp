// The HTTP request path: raw bytes over a real loopback connection to the
// server, through the router and the guard, to the reply. The routes are the
// real ones' shape (guarded rows with body limits, an unguarded fallback), with
// handlers that only read their body, so no input writes a file.
//
// "PORT" in an input stands for the server's port, so that the seeds can reach
// past the Host check.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "http/router.h"
#include "http/server.h"

namespace {

constexpr const char* kToken = "t0k";

kv::ApiHandler echo(std::size_t limit) {
  return [limit](kv::Request& r, kv::Response& w) -> kv::Error {
    const kv::Body b = r.readBody(limit);
    if (b.bytes.size() > limit) std::abort();  // a route is never given more than it asked for
    kv::reply(w, std::to_string(b.bytes.size()));
    return std::nullopt;
  };
}

int startServer() {
  // Never destroyed: its serving thread runs until the process ends.
  static kv::HttpServer& server = *new kv::HttpServer;
  if (!server.bind(0)) std::abort();
  std::vector<kv::Route> rows;
  rows.push_back({"/api/ping", nullptr, echo(1024), 1024});
  rows.push_back({"/api/draft", nullptr, echo(64), 64});
  rows.push_back({"/", [](kv::Request& r, kv::Response& w) { w.body = r.readBody(16).bytes; }, nullptr});
  static const kv::Handler router = kv::makeRouter(server.port(), kv::GuardKeys{kToken, nullptr}, std::move(rows));
  std::thread([] { server.serve(router); }).detach();
  return server.port();
}

std::string withPort(std::string_view in, int port) {
  std::string out(in);
  const std::string p = std::to_string(port);
  for (std::size_t at = out.find("PORT"); at != std::string::npos; at = out.find("PORT", at + p.size()))
    out.replace(at, 4, p);
  return out;
}

// Sends the bytes, ends the sending side and reads until the server closes.
std::string roundTrip(int port, const std::string& bytes) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) std::abort();
  timeval wait{10, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<unsigned short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
  // The server may stop reading (a refusal): what is not sent is not needed.
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(s, SHUT_WR);
  std::string got;
  char buf[16384];
  ssize_t n;
  while ((n = ::recv(s, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<std::size_t>(n));
  // The client has said all it will: a server still waiting on it leaves it hanging.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) std::abort();
  ::close(s);
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int port = startServer();
  const std::string reply =
      roundTrip(port, withPort(std::string_view(reinterpret_cast<const char*>(data), size), port));
  // Whatever came in, what goes out is HTTP/1.1 replies (or nothing, for a
  // client that sent no whole head).
  if (!reply.empty()) {
    if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) std::abort();
    const int status = std::atoi(reply.c_str() + 9);
    if (status < 100 || status > 599) std::abort();
    // These handlers never throw: a 500 is a fault on the way to them.
    if (status == 500) std::abort();
  }
  return 0;
}
