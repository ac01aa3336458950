// The only place that knows cpp-httplib. The library parses request heads and
// writes replies; this file owns the sockets around it: how long a connection
// may take to send a head, how many connections are served at once, how a body
// is read, and which methods and headers reach the library at all.
#include "http/server.h"

#include <httplib.h>
#ifndef _WIN32
#include <poll.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

namespace kv {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a connection may sit idle before its next request, and how long a
// body or a reply may stall before the connection is given up.
constexpr milliseconds kIdle{5000};
constexpr milliseconds kStall{5000};
// A head larger than this is not a request from our page.
constexpr std::size_t kMaxHead = 64 * 1024;
// Bodies beyond this are not worth reading; the connection is dropped instead.
constexpr std::uint64_t kDrainCap = 64u << 20;
// Replies are sent in one piece when they fit.
constexpr std::size_t kOutBuffer = 64 * 1024;

// The short texts of the replies the server makes itself.
constexpr const char* kBadRequest = "bad request";
constexpr const char* kTooLarge = "too large";
constexpr const char* kInternal = "internal error";
constexpr std::string_view kBusyReply =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 5\r\nConnection: close\r\n\r\nbusy\n";

// 1 ready, 0 timed out, -1 failed.
int waitFor(socket_t s, short events, milliseconds wait) {
  pollfd p{};
  p.fd = s;
  p.events = events;
  const int ms = static_cast<int>(std::max<milliseconds::rep>(wait.count(), 0));
#ifdef _WIN32
  const int n = WSAPoll(&p, 1, ms);
#else
  int n;
  do n = ::poll(&p, 1, ms);
  while (n < 0 && errno == EINTR);
#endif
  return n > 0 ? 1 : n;
}

long recvSome(socket_t s, char* p, std::size_t n) {
#ifdef _WIN32
  return ::recv(s, p, static_cast<int>(std::min<std::size_t>(n, 1 << 30)), 0);
#else
  ssize_t r;
  do r = ::recv(s, p, n, 0);
  while (r < 0 && errno == EINTR);
  return r;
#endif
}

long sendSome(socket_t s, const char* p, std::size_t n) {
#ifdef _WIN32
  return ::send(s, p, static_cast<int>(std::min<std::size_t>(n, 1 << 30)), 0);
#else
  ssize_t r;
  do r = ::send(s, p, n, MSG_NOSIGNAL);  // a vanished client is an error, not a signal
  while (r < 0 && errno == EINTR);
  return r;
#endif
}

// A reply is often written in two pieces (head, then body); with Nagle's
// algorithm on, the second waits for the client's delayed acknowledgement.
void noDelay(socket_t s) {
  int yes = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
}

// No SO_REUSEPORT (Linux) and no shared binding (Windows): a second instance must
// fail to bind, which is how it knows that one already runs.
void exclusiveSocket(socket_t sock) {
  int yes = 1;
#ifdef _WIN32
  setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&yes), sizeof(yes));
#else
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void*>(&yes), sizeof(yes));
#endif
}

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool isToken(std::string_view s) {
  static const std::string_view extra = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
  });
}

// A plain decimal number within 64 bits, nothing else.
std::optional<std::uint64_t> decimal(std::string_view s) {
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// A request body as read before its route runs.
struct WholeBody {
  int status = 200;  // 400 cut short or badly framed, 413 beyond the drain cap
  std::string kept;  // at most kMaxBody bytes
  std::uint64_t total = 0;
};

// One accepted connection, as the library's stream. Reads serve the bytes
// already taken in first; writes are gathered and sent when the reply is done,
// when the buffer fills, or before the connection waits to read.
class Connection : public httplib::Stream {
 public:
  Connection(socket_t s, milliseconds headerTimeout) : sock_(s), headerTimeout_(headerTimeout) {}

  bool is_readable() const override { return pos_ < in_.size() || waitFor(sock_, POLLIN, kStall) > 0; }
  // Writes are buffered; whether the client still reads shows when they are sent.
  // A client that closed its own side after the request still gets the reply.
  bool is_writable() const override { return true; }

  ssize_t read(char* p, std::size_t n) override {
    if (pos_ == in_.size()) {
      if (!flush()) return -1;
      const long got = fill(Clock::now() + kStall);
      if (got <= 0) return got;
    }
    const std::size_t k = std::min(n, in_.size() - pos_);
    std::memcpy(p, in_.data() + pos_, k);
    pos_ += k;
    return static_cast<ssize_t>(k);
  }

  ssize_t write(const char* p, std::size_t n) override {
    out_.append(p, n);
    if (out_.size() >= kOutBuffer && !flush()) return -1;
    return static_cast<ssize_t>(n);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    httplib::detail::get_remote_ip_and_port(sock_, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    httplib::detail::get_local_ip_and_port(sock_, ip, port);
  }
  socket_t socket() const override { return sock_; }

  bool flush() {
    for (std::size_t sent = 0; sent < out_.size();) {
      if (waitFor(sock_, POLLOUT, kStall) <= 0) return false;
      const long n = sendSome(sock_, out_.data() + sent, out_.size() - sent);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    out_.clear();
    return true;
  }

  // Waits for the next request and takes in its whole head: the first byte
  // within the idle time, the rest within the head deadline from that byte.
  // The library's own read timeout restarts with every byte, so a head
  // trickled a byte at a time would hold the connection forever.
  bool nextHead() {
    in_.erase(0, pos_);
    pos_ = 0;
    if (in_.empty() && fill(Clock::now() + kIdle) <= 0) return false;
    const auto deadline = Clock::now() + headerTimeout_;
    std::size_t end, searched = 0;
    // The library ends a head at the first empty line after a line feed.
    while ((end = in_.find("\n\r\n", searched)) == std::string::npos) {
      searched = in_.size() < 2 ? 0 : in_.size() - 2;
      if (in_.size() > kMaxHead || fill(deadline) <= 0) return false;
    }
    rewriteHead(end + 3);
    return true;
  }

  // The body of the request whose head the library has just parsed, read whole.
  WholeBody readBody(const httplib::Request& in) {
    WholeBody b;
    auto take = [&](const char* p, std::size_t n) {
      if (b.kept.size() < kMaxBody) b.kept.append(p, std::min(n, kMaxBody - b.kept.size()));
      b.total += n;
      return b.total <= kDrainCap;
    };
    const std::size_t lengths = in.get_header_value_count("Content-Length");
    if (in.has_header("Transfer-Encoding")) {
      // One framing only: a body with both could be read two ways.
      if (lengths > 0 || !sameText(in.get_header_value("Transfer-Encoding"), "chunked")) return fail(400);
      const bool ok = httplib::detail::read_content_chunked(
          *this, [&](const char* p, std::size_t n, std::uint64_t, std::uint64_t) { return take(p, n); });
      if (!ok) return fail(b.total > kDrainCap ? 413 : 400);
      return b;
    }
    if (lengths == 0) return b;
    // Every Content-Length must be the same plain number: -1, 2^64 or "5, 6" is refused.
    const auto length = decimal(in.get_header_value("Content-Length", 0));
    for (std::size_t i = 1; i < lengths; ++i)
      if (!length || decimal(in.get_header_value("Content-Length", i)) != length) return fail(400);
    if (!length) return fail(400);
    if (*length > kDrainCap) return fail(413);
    char buf[16384];
    while (b.total < *length) {
      const ssize_t n = read(buf, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, *length - b.total)));
      if (n <= 0) return fail(400);  // the body ended before its declared length
      take(buf, static_cast<std::size_t>(n));
    }
    return b;
  }

  std::string method;       // the request's own method, when the library would refuse it
  bool closeAfter = false;  // the connection cannot carry another request

 private:
  // Takes in what arrives before the deadline: the byte count, 0 at the end of
  // the stream, -1 on timeout or failure.
  long fill(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || waitFor(sock_, POLLIN, left) <= 0) return -1;
    char buf[16384];
    const long n = recvSome(sock_, buf, sizeof buf);
    if (n > 0) in_.append(buf, static_cast<std::size_t>(n));
    return n < 0 ? -1 : n;
  }

  WholeBody fail(int status) {
    closeAfter = true;
    WholeBody b;
    b.status = status;
    return b;
  }

  // The library knows ten methods and answers every other one with 400; ours
  // go to the router, which answers them by its own rules. Nor does the program
  // serve parts of replies: a Range header is dropped before the library sees it.
  void rewriteHead(std::size_t end) {
    static const std::set<std::string, std::less<>> known{"GET",     "HEAD",    "POST",  "PUT",   "DELETE",
                                                          "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};
    std::string head = in_.substr(0, end);
    method.clear();
    const std::size_t sp = head.find(' ');
    if (sp != std::string::npos) {
      std::string m = head.substr(0, sp);
      if (!known.count(m) && isToken(m)) {
        method = m;
        head.replace(0, sp, "GET");
      }
    }
    std::size_t p = head.find('\n') + 1;
    std::string out = head.substr(0, p);
    while (p < head.size()) {
      std::size_t q = head.find('\n', p);
      q = q == std::string::npos ? head.size() : q + 1;
      const std::string_view line(head.data() + p, q - p);
      if (!sameText(line.substr(0, 6), "range:")) out.append(line);
      p = q;
    }
    in_.replace(0, end, out);
  }

  socket_t sock_;
  milliseconds headerTimeout_;
  std::string in_;
  std::size_t pos_ = 0;
  std::string out_;
};

// The connection the current thread serves; each connection has a thread of its own.
thread_local Connection* tConnection = nullptr;
// Set while the accepting thread refuses a connection it has no thread for.
thread_local bool tRefuse = false;

// One thread per connection, up to a cap. The library's fixed pool stalls when a
// browser holds keep-alive connections open while a long request (a batch, a
// PDF) runs. Beyond the cap, or when no thread can be started, the connection
// is refused on the accepting thread.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(int cap) : cap_(cap) {}

  void enqueue(std::function<void()> fn) override {
    if (start(fn)) return;
    tRefuse = true;
    fn();
    tRefuse = false;
  }
  // The server object must outlive every connection thread.
  void shutdown() override {
    std::unique_lock<std::mutex> lk(mu_);
    done_.wait(lk, [&] { return running_ == 0; });
  }

 private:
  bool start(const std::function<void()>& fn) {
    std::lock_guard<std::mutex> lk(mu_);
    if (running_ >= cap_) return false;
    try {
      std::thread([this, fn] {
        fn();
        std::lock_guard<std::mutex> g(mu_);
        if (--running_ == 0) done_.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    ++running_;
    return true;
  }

  std::mutex mu_;
  std::condition_variable done_;
  int cap_;
  int running_ = 0;
};

// Each connection takes a descriptor: the cap stays below the process's limit
// (raised towards what the cap needs where the system allows), so that the
// server refuses a connection rather than failing to accept one.
int connectionCap(int wanted) {
#ifdef _WIN32
  return wanted;
#else
  constexpr rlim_t kReserve = 128;  // files, pipes and the listener
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return wanted;
  const rlim_t need = static_cast<rlim_t>(wanted) + kReserve;
  if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < need) {
    rlimit raised = r;
    raised.rlim_cur = r.rlim_max == RLIM_INFINITY ? need : std::min(need, r.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
  }
  if (r.rlim_cur == RLIM_INFINITY || r.rlim_cur >= need) return wanted;
  return static_cast<int>(std::max<rlim_t>(r.rlim_cur, 2 * kReserve) - kReserve);
#endif
}

Request convert(const httplib::Request& in, const std::string& method) {
  Request r;
  r.method = method.empty() ? in.method : method;
  r.path = in.path;
  auto q = in.target.find('?');
  if (q != std::string::npos) r.query = in.target.substr(q + 1);
  for (auto& h : in.headers) r.headers.emplace_back(h.first, h.second);
  for (auto& p : in.params) r.params.emplace_back(p.first, p.second);
  return r;
}

void send(const Response& w, httplib::Response& out) {
  out.status = w.status;
  std::string type;
  for (auto& [k, v] : w.headers) {
    if (k == "Content-Type")
      type = v;  // handlers set it under this name
    else
      out.set_header(k, v);
  }
  out.set_content(w.body, type.empty() ? "text/plain" : type);
}

void internalError(httplib::Response& out) {
  out = httplib::Response{};
  Response w;
  textError(w, kInternal, 500);
  send(w, out);
}

// The library with its connections served by Connection.
class Listener : public httplib::Server {
 public:
  explicit Listener(HttpLimits limits) : limits_(limits) {}
  HttpLimits limits_;

 private:
  bool process_and_close_socket(socket_t sock) override {
    if (tRefuse) {
      sendSome(sock, kBusyReply.data(), kBusyReply.size());
    } else {
      noDelay(sock);
      serveConnection(sock);
    }
    httplib::detail::shutdown_socket(sock);
    httplib::detail::close_socket(sock);
    return true;
  }

  void serveConnection(socket_t sock) {
    Connection c(sock, limits_.headerTimeout);
    tConnection = &c;
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
      if (!c.nextHead()) break;
      bool closed = false;
      const bool ok = process_request(c, left == 1, closed, [&c](httplib::Request& r) {
        if (!c.method.empty()) r.method = c.method;
      });
      if (!c.flush() || !ok || closed || c.closeAfter) break;
    }
    tConnection = nullptr;
  }
};

}  // namespace

struct HttpServer::Impl {
  explicit Impl(HttpLimits limits) : svr(limits) {}
  Listener svr;
  int port = 0;
  // A stop that comes before serve() has begun to listen must still end it:
  // the library's stop() does nothing until its loop runs.
  std::atomic<bool> entered{false}, stopping{false}, finished{false};
};

HttpServer::HttpServer(HttpLimits limits) : impl_(std::make_unique<Impl>(limits)) {
  auto& s = impl_->svr;
  s.new_task_queue = [&s] { return new ThreadPerConnection(connectionCap(s.limits_.maxConnections)); };
  s.set_socket_options(exclusiveSocket);
  s.set_tcp_nodelay(true);
  s.set_read_timeout(kStall.count() / 1000, 0);
  s.set_keep_alive_timeout(kIdle.count() / 1000);  // only named in the Keep-Alive header
  s.set_keep_alive_max_count(1000);
  // No exception text, and no header of the library's, ever reaches a client.
  s.set_exception_handler(
      [](const httplib::Request&, httplib::Response& out, const std::exception_ptr&) { internalError(out); });
}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::bind(int port) {
  auto& s = impl_->svr;
  if (port == 0) {
    impl_->port = s.bind_to_any_port("127.0.0.1");
    return impl_->port > 0;
  }
  if (!s.bind_to_port("127.0.0.1", port)) return false;
  impl_->port = port;
  return true;
}

int HttpServer::port() const { return impl_->port; }

bool HttpServer::serve(const Handler& dispatch) {
  auto& s = impl_->svr;
  // Every request is answered here, whatever its method or path; the library's
  // own routing (by regular expression, per method) is never reached.
  s.set_pre_routing_handler([dispatch](const httplib::Request& in, httplib::Response& out) {
    Connection& c = *tConnection;
    WholeBody body = c.readBody(in);
    Response w;
    if (body.status != 200) {
      textError(w, body.status == 413 ? kTooLarge : kBadRequest, body.status);
    } else {
      Request r = convert(in, c.method);
      r.readBody = [kept = std::move(body.kept), total = body.total](std::size_t limit) {
        Body b;
        b.bytes = kept.substr(0, limit);
        b.overLimit = total > b.bytes.size();
        return b;
      };
      try {
        dispatch(r, w);
      } catch (...) {
        w = Response{};
        textError(w, kInternal, 500);
      }
    }
    send(w, out);
    if (c.closeAfter) out.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });
  impl_->entered = true;
  bool served = !impl_->stopping && s.listen_after_bind();
  impl_->finished = true;
  return served;
}

void HttpServer::stop() {
  if (!impl_) return;
  impl_->stopping = true;
  if (!impl_->entered) return;  // serve() will see `stopping` and not listen
  // serve() is on its way into the library's loop, or already in it, or done.
  while (!impl_->svr.is_running() && !impl_->finished) std::this_thread::yield();
  impl_->svr.stop();
}

}  // namespace kv
