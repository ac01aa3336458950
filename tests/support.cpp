/*
 * Gives the tests two ways to reach a server over loopback TCP. request() makes one complete HTTP
 * exchange on a new connection and returns the parsed answer, while Raw holds a plain socket open
 * so that a test can send bytes in pieces and take replies off it in order. Server binds an
 * instance whose files live in a TempDir, and its post() and get() build on request(). Failed
 * exchanges come back as values (status 0, an empty string or false) for the test to check, but a
 * Server that cannot bind aborts the process.
 */
#include "support.h"

#include "http/message.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>

namespace kvtest {

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  // The search resumes behind the last match, so "aa" is found twice in "aaaa". `what` must not be
  // empty, because the position would then never advance.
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
    // For a name that already exists this returns false without an error, and the loop draws
    // another, so `path` only ever names a folder created here.
    if (std::filesystem::create_directory(p, ec)) path = p.string();
  }
#else
  std::string tmpl = (std::filesystem::temp_directory_path() / "kavrilon-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in `tmpl` itself. On failure `path` stays empty,
  // which tells the destructor to remove nothing.
  path = mkdtemp(tmpl.data()) ? tmpl : "";
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

// Names match without regard to case and the first match wins. An absent header and an empty one
// both give "".
std::string HttpResult::header(const std::string& name) const {
  for (auto& [k, v] : headers)
    if (boost::beast::iequals(k, name)) return v;
  return "";
}

HttpResult request(int port, const std::string& method, const std::string& target, const std::string& body,
                   std::vector<std::pair<std::string, std::string>> headers) {
  namespace net = boost::asio;
  namespace http = boost::beast::http;
  http::request<http::string_body> req;
  req.method_string(method);
  req.target(target);
  req.version(11);
  bool hasHost = false, hasType = false;
  for (auto& [k, v] : headers) {
    req.insert(k, v);
    hasHost = hasHost || boost::beast::iequals(k, "Host");
    hasType = hasType || boost::beast::iequals(k, "Content-Type");
  }
  if (!hasHost) req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  if (!body.empty() && !hasType) req.set(http::field::content_type, "application/json");
  req.body() = body;
  // Derives Content-Length from the body, so it has to follow the assignment above.
  req.prepare_payload();
  req.keep_alive(false);

  // One exchange with a deadline: a server that never answers fails the call.
  net::io_context io;
  boost::beast::tcp_stream stream(io);
  boost::beast::flat_buffer buf;
  http::response_parser<http::string_body> res;
  res.body_limit(std::numeric_limits<std::uint64_t>::max());  // "none" reads as 0 in this version
  // Set once and not renewed, so the 120 seconds cover connecting, writing and reading together.
  stream.expires_after(std::chrono::seconds(120));
  const net::ip::tcp::endpoint at(net::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  bool answered = false;
  // Each step is started only by the success of the one before. After an error nothing more is
  // queued, so run() returns with `answered` still false. The handlers may refer to the locals
  // because run() ends before they go out of scope.
  stream.async_connect(at, [&](boost::beast::error_code ec) {
    if (ec) return;
    http::async_write(stream, req, [&](boost::beast::error_code ec, std::size_t) {
      if (ec) return;
      http::async_read(stream, buf, res, [&](boost::beast::error_code ec, std::size_t) { answered = !ec; });
    });
  });
  io.run();
  HttpResult out;
  if (!answered) return out;
  out.status = static_cast<int>(res.get().result_int());
  out.body = res.get().body();
  for (const auto& f : res.get()) out.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  return out;
}

namespace {

#ifdef _WIN32
constexpr Socket kNoSocket = INVALID_SOCKET;
void closeSock(Socket s) { closesocket(s); }
// Winsock refuses socket calls until WSAStartup has run; the static object below sees to that
// before a test opens a Raw.
struct WinsockUp {
  WinsockUp() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
} winsockUp;
#else
constexpr Socket kNoSocket = -1;
void closeSock(Socket s) { ::close(s); }
#endif

}  // namespace

Raw::Raw(int port) : s(::socket(AF_INET, SOCK_STREAM, 0)) {
  int yes = 1;
  // Without this, small pieces sent by separate put() calls could be held back and merged while
  // earlier data awaits its acknowledgement.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<unsigned short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    closeSock(s);
    s = kNoSocket;
  }
}

Raw::~Raw() {
  if (s != kNoSocket) closeSock(s);
}

bool Raw::ok() const { return s != kNoSocket; }

bool Raw::put(const std::string& bytes) {
  return ::send(s, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
}

std::string Raw::all() {
  std::string got;
  char buf[65536];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    const int n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Looks in `rest` before reading, so when two replies arrive in one recv, the second call returns
// the second without touching the socket.
std::string Raw::reply() {
  while (true) {
    const std::size_t end = rest.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::size_t length = 0;
      // Only the head is searched, so a body cannot supply the length. Lowering keeps offsets, so
      // `at` is valid in `rest` too; 18 is the length of the searched text. Without the header the
      // body counts as empty.
      const std::size_t at = lowered(rest.substr(0, end)).find("\r\ncontent-length: ");
      if (at != std::string::npos) length = std::stoul(rest.substr(at + 18));
      // With the head ending at 100 and a length of 5, the reply is whole at 109 bytes; until then
      // the loop reads on.
      if (rest.size() >= end + 4 + length) {
        std::string r = rest.substr(0, end + 4 + length);
        rest.erase(0, r.size());
        return r;
      }
    }
    char buf[65536];
    const int n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) return "";
    rest.append(buf, static_cast<std::size_t>(n));
  }
}

bool Raw::some(std::string& got, int ms) {
  pollfd p{};
  p.fd = s;
  p.events = POLLIN;
#ifdef _WIN32
  // recv would block on a silent connection, so poll first. After a timeout `got` is unchanged,
  // which is how a caller tells silence from data.
  if (WSAPoll(&p, 1, ms) <= 0) return true;  // nothing within the time: still open
#else
  if (::poll(&p, 1, ms) <= 0) return true;
#endif
  char buf[4096];
  const int n = ::recv(s, buf, sizeof buf, 0);
  if (n <= 0) return false;
  got.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::string Raw::lowered(std::string t) {
  // tolower is defined only for unsigned char values and EOF, so a negative char must be converted
  // first.
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

void endWriting(Socket s) {
#ifdef _WIN32
  shutdown(s, SD_SEND);
#else
  shutdown(s, SHUT_WR);
#endif
}

// In "HTTP/1.1 200 OK" the code starts at offset 9 and atoi stops at the space. A reply too short
// to hold it gives 0.
int statusOf(const std::string& reply) { return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0; }

std::string bodyOf(const std::string& reply) {
  const std::size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? "" : reply.substr(end + 4);
}

std::string head(const std::string& method, const std::string& target, int port, const std::string& extra) {
  // Lines in `extra` must each end in CRLF themselves; the last CRLF here is the blank line that
  // closes the head.
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + extra + "\r\n";
}

#ifndef _WIN32
bool enoughDescriptors(unsigned long want) {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return false;
  // Only the soft limit is raised, and only up to the hard one: with 1024 and 4096, 3000 succeeds
  // and 5000 returns false.
  if (r.rlim_cur >= want) return true;
  if (r.rlim_max < want) return false;
  r.rlim_cur = want;
  return setrlimit(RLIMIT_NOFILE, &r) == 0;
}
#else
bool enoughDescriptors(unsigned long) { return true; }
#endif

Server::Server(kv::Config cfg) {
  // The default port becomes 0, any free one, so a test must read the real number from port().
  if (cfg.port == kv::kPort) cfg.port = 0;
  if (cfg.settingsPath.empty()) cfg.settingsPath = dir.file("config/Sudoku/settings.json");
  if (cfg.outputDir.empty()) cfg.outputDir = dir.file("Documents/סודוקו");
  if (cfg.dataDir.empty()) cfg.dataDir = dir.file("cache/Sudoku");
  inst = kv::Instance::bind(cfg);
  if (!inst) std::abort();
  // test_server.cpp passes a callback that exits the process; an empty one keeps the test run
  // alive.
  inst->start([] {});
}

Server::~Server() {
  // Stopping comes first; then the members go in reverse order, the instance before the folder
  // that holds its files.
  if (inst) inst->stop();
}

HttpResult Server::post(const std::string& path, const std::string& body) {
  return request(port(), "POST", at(path), body, {{"X-Token", token()}});
}

HttpResult Server::get(const std::string& target) { return request(port(), "GET", at(target)); }

Refusal refusalOf(std::size_t bodySize, std::size_t limit, const std::string& routeText) {
  // A body of exactly `limit` bytes still gets the route's text: for a limit of 100, 100 gives 400
  // and 101 gives 413.
  if (bodySize > limit) return {413, std::string(kv::kTooLargeText) + "\n"};
  return {400, routeText};
}

}  // namespace kvtest
