// The only place that knows the HTTP library, Boost.Beast over Asio sockets.
// Beast parses heads and bodies and writes replies; this file decides how long
// each may take, how many connections are served at once, and how much of a
// body is kept. Each connection's socket is non-blocking and served by a thread
// of its own, which waits on it with a deadline.
#include "http/server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace kv {
namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a kept-alive connection may wait for the first byte of its next request.
constexpr milliseconds kIdle{5000};
// A reply, however large, is sent within this time or the connection is given up.
constexpr milliseconds kSendTimeout{10000};
// After a refusal the connection reads and throws away what the client still
// sends, up to this much for this long, so that the close does not reset the
// connection before the client has read the reply.
constexpr milliseconds kLinger{1000};
constexpr std::size_t kLingerBytes = 1 << 20;
// A head larger than this is not a request from our page: the whole head, its
// request line and fields up to the empty line that ends it. (The parser's
// own limit counts the request line and the fields each on their own, so the
// connection counts the whole.)
constexpr std::size_t kMaxHead = 16 * 1024;
// Read in pieces of this size; the connection's buffer holds at most kBuffer.
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kBuffer = 64 * 1024;
// A body that a route does not read is thrown away when this much at most is
// left of it, so the connection can go on; a longer one ends the connection.
constexpr std::uint64_t kLeftover = 64 * 1024;
// A route without a limit of its own (one that reads its body itself) has the
// rest of a body beyond what it keeps thrown away up to this; a longer body is
// answered 413.
constexpr std::uint64_t kDrainCap = 64u << 20;
// A browser expects a kept-alive connection to end some time.
constexpr int kMaxRequests = 1000;
// At the cap, a newcomer takes the place of a connection that is let go; this
// many threads beyond the cap may still be ending before newcomers are refused
// instead.
constexpr int kShedRoom = 32;

constexpr const char* kInternal = "internal error";

using Parser = http::request_parser<http::buffer_body>;

// Waits until the socket is ready to read (or to write) or the deadline passes.
bool ready(tcp::socket& s, bool write, Clock::time_point deadline) {
  pollfd p{};
  p.fd = s.native_handle();
  p.events = write ? POLLOUT : POLLIN;
  while (true) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
#ifdef _WIN32
    const int n = WSAPoll(&p, 1, static_cast<int>(left));
    if (n != 0) return n > 0;
#else
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
#endif
  }
}

bool wouldBlock(const error_code& ec) { return ec == net::error::would_block || ec == net::error::try_again; }

// Asio opens and accepts sockets without close-on-exec (Windows: inheritable),
// and a child that kept the listening socket would keep the port taken after
// we end. The platform's process start closes what a child does not need
// anyway; this also covers a start made by a library or the system's shell.
void notInherited(tcp::socket::native_handle_type fd) {
#ifdef _WIN32
  SetHandleInformation(reinterpret_cast<HANDLE>(static_cast<SOCKET>(fd)), HANDLE_FLAG_INHERIT, 0);
#else
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
#endif
}

void shutBoth(tcp::socket::native_handle_type fd) {
#ifdef _WIN32
  ::shutdown(fd, SD_BOTH);
#else
  ::shutdown(fd, SHUT_RDWR);
#endif
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded; in a query, '+' is a space.
std::string decoded(std::string_view s, bool query) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += query && s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> queryParams(std::string_view q) {
  std::vector<std::pair<std::string, std::string>> params;
  while (!q.empty()) {
    const std::size_t amp = q.find('&');
    const std::string_view item = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    params.emplace_back(decoded(item.substr(0, eq), true),
                        eq == std::string_view::npos ? "" : decoded(item.substr(eq + 1), true));
  }
  return params;
}

Request toRequest(const Parser& p) {
  const auto& in = p.get();
  Request r;
  r.method = std::string(in.method_string());
  const std::string_view target(in.target().data(), in.target().size());
  const std::size_t q = target.find('?');
  r.path = decoded(target.substr(0, q), false);
  if (q != std::string_view::npos) {
    r.query = std::string(target.substr(q + 1));
    r.params = queryParams(r.query);
  }
  for (const auto& f : in) r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  if (p.chunked())
    r.bodyLength.reset();
  else
    r.bodyLength = p.content_length().value_or(0);
  return r;
}

// A line that ends in a line feed alone: the parser would wait for a proper end
// of the head that never comes.
bool bareLineFeed(std::string_view head) {
  for (std::size_t i = head.find('\n'); i != std::string_view::npos; i = head.find('\n', i + 1))
    if (i == 0 || head[i - 1] != '\r') return true;
  return false;
}

// The refusal of a connection beyond the cap, written whole before it is needed.
const std::string& busyReply() {
  static const std::string reply = [] {
    const std::string body = std::string(kBusyText) + "\n";
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }();
  return reply;
}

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

// What the acceptor knows of a served connection when it has to let one go.
struct Slot {
  explicit Slot(tcp::socket::native_handle_type h) : fd(h) {}
  tcp::socket::native_handle_type fd;
  std::atomic<bool> trusted{false};  // a request on it proved it comes from one of our windows
  std::atomic<bool> busy{false};     // a request is being answered (or a reply is held open)
  bool shed = false;                 // let go for a newcomer; under the server's lock
};

// One accepted connection, served on its own thread: requests one after the
// other until the client ends, a deadline passes or a request cannot be framed.
class Connection {
 public:
  Connection(tcp::socket& sock, const HttpLimits& limits, Slot& slot) : sock_(sock), limits_(limits), slot_(slot) {}

  void serve(const Handler& dispatch, const std::atomic<bool>& stopping) {
    for (int left = kMaxRequests; left > 0 && !stopping; --left) {
      slot_.busy = false;
      Parser parser;
      parser.header_limit(kMaxHead);
      // The route's limit and the drain cap are kept here. (No limit is asked
      // as the largest one: this version's parser takes "none" for a limit of 0
      // where the length is declared.)
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());
      p_ = &parser;
      const Head head = readHead();
      if (head == Head::gone) return;
      slot_.busy = true;
      if (head == Head::bad) return refuse(400, kBadRequestText);
      // No route takes a body this long, whoever sends it.
      if (parser.content_length().value_or(0) > kDrainCap) return refuse(413, kTooLargeText);
      if (!answer(dispatch, left == 1)) return;
    }
  }

  // Ends the connection; what the client still sends is read and thrown away
  // for a moment first, so the reply is not lost to a reset.
  void close(bool linger) {
    error_code ec;
    sock_.shutdown(tcp::socket::shutdown_send, ec);
    if (linger) {
      const auto until = Clock::now() + kLinger;
      char sink[kReadChunk];
      for (std::size_t thrown = 0; thrown < kLingerBytes && ready(sock_, false, until);) {
        const std::size_t n = sock_.read_some(net::buffer(sink), ec);
        if (ec && !wouldBlock(ec)) break;
        thrown += n;
      }
    }
    sock_.close(ec);
  }

 private:
  // The held-open rest of a reply, as chunks of a chunked body.
  class Held final : public Stream {
   public:
    explicit Held(Connection& c) : c_(c) {}
    bool send(std::string_view bytes) override {
      if (bytes.empty()) return true;
      char size[24];
      std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
      std::string chunk = size;
      chunk.append(bytes).append("\r\n");
      return c_.sendAll(net::buffer(chunk), Clock::now() + kSendTimeout);
    }
    bool wait(milliseconds d) override {
      const auto until = Clock::now() + d;
      char sink[512];
      while (true) {
        if (!ready(c_.sock_, false, until)) return Clock::now() >= until;
        // The client has nothing more to send: whatever comes is dropped, and
        // the end of its side (or an error) means it has gone.
        error_code ec;
        c_.sock_.read_some(net::buffer(sink), ec);
        if (ec && !wouldBlock(ec)) return false;
      }
    }

   private:
    Connection& c_;
  };

  // A reply that stays open: the head, what the route wrote, then the route's
  // own sending until it returns; the connection ends with it.
  void holdOpen(Response& w) {
    const auto status = static_cast<http::status>(w.status);
    std::string head = "HTTP/1.1 " + std::to_string(w.status) + " " + std::string(http::obsolete_reason(status));
    head += "\r\n";
    for (auto& [k, v] : w.headers) head += k + ": " + v + "\r\n";
    head += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    Held rest(*this);
    if (sendAll(net::buffer(head), Clock::now() + kSendTimeout) && rest.send(w.body)) {
      w.hold(rest);
      static constexpr std::string_view kLastChunk = "0\r\n\r\n";
      (void)sendAll(net::buffer(kLastChunk.data(), kLastChunk.size()), Clock::now() + kSendTimeout);
    }
    close(false);
  }

  enum class Head { ok, gone, bad };
  enum class Got { data, end, late };
  // How reading a body stopped.
  enum class BodyEnd { done, capped, cut, late, bad };

  // Waits for the next request and reads its whole head: the first byte within
  // the idle time, the rest within the head deadline from that byte.
  Head readHead() {
    if (buf_.size() == 0 && fill(Clock::now() + kIdle) != Got::data) return Head::gone;
    const auto deadline = Clock::now() + limits_.headerTimeout;
    std::size_t headBytes = 0;
    while (true) {
      error_code ec;
      const std::size_t used = p_->put(buf_.data(), ec);
      buf_.consume(used);
      headBytes += used;
      if (!ec && p_->is_header_done()) {
        if (headBytes > kMaxHead) return Head::bad;
        break;
      }
      if (ec != http::error::need_more) return Head::bad;
      // Unfinished, so all that is buffered belongs to the head.
      if (headBytes + buf_.size() > kMaxHead) return Head::bad;
      const auto data = buf_.data();
      if (bareLineFeed(std::string_view(static_cast<const char*>(data.data()), data.size()))) return Head::bad;
      if (fill(deadline) != Got::data) return Head::gone;
    }
    bodyDeadline_ = Clock::now() + limits_.bodyTimeout;
    body_.reset();
    failed_ = 0;
    total_ = 0;
    continued_ = false;
    // One framing only, and only the one we read: a body that could be read two
    // ways, or one in an encoding other than chunked, is refused.
    const auto& in = *p_;
    if (in.get().count(http::field::transfer_encoding) > 0 && !in.chunked()) return Head::bad;
    return Head::ok;
  }

  // Runs the route and sends its reply; false when the connection ends.
  bool answer(const Handler& dispatch, bool last) {
    Request r = toRequest(*p_);
    r.readBody = [this](std::size_t limit) { return readBody(limit); };
    r.trust = [this] { slot_.trusted = true; };
    Response w;
    try {
      dispatch(r, w);
    } catch (...) {
      w = Response{};
      textError(w, kInternal, 500);
    }
    if (failed_ != 0) {
      // The body could not be read: whatever the route made of it is dropped.
      refuse(failed_, failed_ == 413 ? kTooLargeText : failed_ == 408 ? kTooSlowText : kBadRequestText);
      return false;
    }
    if (w.hold) {
      holdOpen(w);
      return false;
    }
    // A body the route did not read is thrown away after the reply when little
    // of it is left; otherwise, or when the client waits to be asked for it,
    // the connection ends with the reply.
    const bool unread = !p_->is_done();
    const auto length = p_->content_length_remaining();
    const bool expecting = unread && !continued_ && expectsContinue();
    // A body refused as too large is not waited for.
    const bool tooLarge = unread && w.status == static_cast<int>(http::status::payload_too_large);
    bool keep =
        !last && p_->get().keep_alive() && !expecting && !tooLarge && (!unread || !length || *length <= kLeftover);
    if (!send(w, r.method == "HEAD", keep)) return false;
    if (keep && unread) keep = pull(nullptr, 0, kLeftover) == BodyEnd::done;
    if (!keep) close(unread);
    // What the request held is let go before the connection waits for the next.
    if (buf_.capacity() > kReadChunk && buf_.size() <= kReadChunk) buf_.shrink_to_fit();
    return keep;
  }

  // The body through the route's limit: what lies past it is thrown away. A
  // second call gets what the first one read.
  Body readBody(std::size_t limit) {
    if (body_) {
      Body b = *body_;
      if (b.bytes.size() > limit) {
        b.bytes.resize(limit);
        b.overLimit = true;
      }
      return b;
    }
    Body b;
    switch (pull(&b.bytes, limit, kDrainCap)) {
      case BodyEnd::done: break;
      case BodyEnd::capped: failed_ = 413; break;
      case BodyEnd::late: failed_ = 408; break;
      case BodyEnd::cut:
      case BodyEnd::bad: failed_ = 400; break;
    }
    b.failed = failed_ != 0;
    b.overLimit = !b.failed && total_ > b.bytes.size();
    if (b.failed) b.bytes.clear();
    body_ = b;
    return b;
  }

  // Reads the body on from where it stands within its deadline, keeping at most
  // `keep` bytes in `kept`, until it ends or `cap` bytes of it have come.
  BodyEnd pull(std::string* kept, std::size_t keep, std::uint64_t cap) {
    if (!continued_ && total_ == 0 && !p_->is_done() && expectsContinue()) {
      // The client waits to be asked for the body (Expect: 100-continue).
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      continued_ = true;
      if (!sendAll(net::buffer(kContinue.data(), kContinue.size()), Clock::now() + kSendTimeout)) return BodyEnd::cut;
    }
    char chunk[kReadChunk];
    while (!p_->is_done()) {
      auto& body = p_->get().body();
      body.data = chunk;
      body.size = sizeof chunk;
      error_code ec = http::error::need_more;
      if (buf_.size() > 0) buf_.consume(p_->put(buf_.data(), ec));
      const std::size_t got = sizeof chunk - body.size;
      total_ += got;
      if (kept && kept->size() < keep) kept->append(chunk, std::min(got, keep - kept->size()));
      if (total_ > cap) return BodyEnd::capped;
      if (ec == http::error::need_buffer) continue;
      if (ec && ec != http::error::need_more) return BodyEnd::bad;
      if (ec == http::error::need_more) {
        const Got g = fill(bodyDeadline_);
        if (g == Got::late) return BodyEnd::late;
        if (g == Got::end) return BodyEnd::cut;
      }
    }
    return BodyEnd::done;
  }

  bool expectsContinue() const { return boost::beast::iequals(p_->get()[http::field::expect], "100-continue"); }

  // Takes in what arrives before the deadline.
  Got fill(Clock::time_point deadline) {
    const std::size_t room = std::min(kReadChunk, buf_.max_size() - buf_.size());
    if (room == 0) return Got::end;
    while (true) {
      error_code ec;
      const std::size_t n = sock_.read_some(buf_.prepare(room), ec);
      if (!ec) {
        buf_.commit(n);
        return Got::data;
      }
      if (!wouldBlock(ec)) return Got::end;
      if (!ready(sock_, false, deadline)) return Clock::now() < deadline ? Got::end : Got::late;
    }
  }

  template <class Buffers>
  bool sendAll(const Buffers& buffers, Clock::time_point deadline) {
    boost::beast::buffers_suffix<Buffers> rest(buffers);
    while (net::buffer_size(rest) > 0) {
      error_code ec;
      const std::size_t n = sock_.write_some(rest, ec);
      if (ec && !wouldBlock(ec)) return false;
      rest.consume(n);
      if (ec && !ready(sock_, true, deadline)) return false;
    }
    return true;
  }

  bool send(Response& w, bool headOnly, bool keepAlive) {
    http::response<http::string_body> res{static_cast<http::status>(w.status), 11};
    res.set(http::field::content_type, "text/plain");
    for (auto& [k, v] : w.headers) res.set(k, v);
    res.content_length(w.body.size());
    if (!headOnly) res.body() = std::move(w.body);
    res.keep_alive(keepAlive);
    http::response_serializer<http::string_body> sr{res};
    const auto deadline = Clock::now() + kSendTimeout;
    bool ok = true;
    while (ok && !sr.is_done()) {
      error_code ec;
      sr.next(ec, [&](error_code&, const auto& buffers) {
        ok = sendAll(buffers, deadline);
        sr.consume(net::buffer_size(buffers));
      });
      ok = ok && !ec;
    }
    return ok;
  }

  // A reply of the server's own that ends the connection.
  void refuse(int status, const char* text) {
    Response w;
    textError(w, text, status);
    const bool sent = send(w, false, false);
    close(sent);
  }

  tcp::socket& sock_;
  const HttpLimits& limits_;
  Slot& slot_;
  boost::beast::flat_buffer buf_{kBuffer};
  Parser* p_ = nullptr;
  // The current request's body: its deadline, the bytes read of it, what the
  // route was given, and the status it failed with (0: none).
  Clock::time_point bodyDeadline_;
  std::uint64_t total_ = 0;
  std::optional<Body> body_;
  int failed_ = 0;
  bool continued_ = false;
};

}  // namespace

struct HttpServer::Impl {
  explicit Impl(HttpLimits l) : limits(l), cap(connectionCap(l.maxConnections)) {}

  HttpLimits limits;
  int cap;
  net::io_context io{1};
  tcp::acceptor acceptor{io};
  net::steady_timer pause{io};
  int port = 0;
  const Handler* dispatch = nullptr;
  bool failed = false;
  std::atomic<bool> stopping{false};
  // The connections being served, oldest first, so that a stop can end them
  // and a newcomer at the cap can take the place of one.
  std::mutex mu;
  std::condition_variable allDone;
  std::map<std::uint64_t, Slot> slots;  // the cap counts these, but for those let go
  int shedding = 0;                     // slots let go whose threads are still ending
  std::uint64_t nextSlot = 0;
  int running = 0;  // connection threads, until each has closed its socket

  void accept() {
    acceptor.async_accept([this](const error_code& ec, tcp::socket s) {
      if (ec == net::error::operation_aborted || stopping) return;
      if (!ec) {
        admit(std::move(s));
        return accept();
      }
      // Out of descriptors or memory for a moment, or a client that gave up
      // while waiting: try again shortly. Anything else ends serving.
      if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space || ec == net::error::no_memory ||
          ec == net::error::connection_aborted || ec == net::error::connection_reset) {
        pause.expires_after(milliseconds(50));
        pause.async_wait([this](const error_code& e) {
          if (!e) accept();
        });
        return;
      }
      failed = true;
      io.stop();
    });
  }

  // At the cap, room for one more: the oldest connection that none of our
  // windows holds and that waits between requests is let go. So a flood of
  // idle connections can never keep a window's own calls out, and what our
  // windows already hold is never taken from them.
  bool shedOne() {
    if (running >= cap + kShedRoom) return false;
    for (auto& [seq, slot] : slots) {
      if (slot.trusted || slot.busy || slot.shed) continue;
      // It no longer counts against the cap while its thread ends (which can
      // take until its own deadline where the system does not wake it).
      slot.shed = true;
      ++shedding;
      shutBoth(slot.fd);
      return true;
    }
    return false;
  }

  // One thread per connection, up to the cap (beyond it in place of one let
  // go). When no room can be made, or no thread can be started, the connection
  // gets a short refusal at once.
  void admit(tcp::socket s) {
    notInherited(s.native_handle());
    error_code ec;
    // A reply is often written in two pieces (head, then body); with Nagle's
    // algorithm on, the second waits for the client's delayed acknowledgement.
    s.set_option(tcp::no_delay(true), ec);
    s.non_blocking(true, ec);
    auto sock = std::make_unique<tcp::socket>(std::move(s));
    {
      std::lock_guard<std::mutex> lk(mu);
      if (static_cast<int>(slots.size()) - shedding < cap || shedOne()) {
        const std::uint64_t seq = nextSlot++;
        Slot& slot = slots.try_emplace(seq, sock->native_handle()).first->second;
        try {
          std::thread([this, c = sock.get(), seq, &slot] { serveConnection(c, seq, slot); }).detach();
          ++running;
          // The connection's thread owns the socket from here on.
          static_cast<void>(sock.release());
          return;
        } catch (const std::system_error&) {
          slots.erase(seq);  // no thread to be had: refused below
        }
      }
    }
    const std::string& busy = busyReply();
    sock->write_some(net::buffer(busy), ec);
    sock->shutdown(tcp::socket::shutdown_both, ec);
    sock->close(ec);
  }

  void serveConnection(tcp::socket* raw, std::uint64_t seq, Slot& slot) {
    std::unique_ptr<tcp::socket> sock(raw);
    Connection c(*sock, limits, slot);
    c.serve(*dispatch, stopping);
    {
      // Out of the list before the descriptor is closed, so a stop or a
      // newcomer never ends another connection that was given the same number.
      std::lock_guard<std::mutex> lk(mu);
      if (slot.shed) --shedding;
      slots.erase(seq);
    }
    if (sock->is_open()) c.close(false);
    sock.reset();
    std::lock_guard<std::mutex> lk(mu);
    if (--running == 0) allDone.notify_all();
  }
};

HttpServer::HttpServer(HttpLimits limits) : impl_(std::make_unique<Impl>(limits)) {
#ifndef _WIN32
  // A client that has gone must not end the program: writes to a closed
  // connection (or pipe) fail with an error instead of a signal, in every
  // thread of the process.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::bind(int port) {
  auto& a = impl_->acceptor;
  error_code ec;
  a.open(tcp::v4(), ec);
  if (ec) return false;
  notInherited(a.native_handle());
  // No SO_REUSEPORT (Linux) and no shared binding (Windows): a second instance
  // must fail to bind, which is how it knows that one already runs.
#ifdef _WIN32
  BOOL yes = TRUE;
  setsockopt(a.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
  a.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  // The queue holds a browser's burst of connects.
  a.bind(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)), ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    a.close(ec);
    return false;
  }
  impl_->port = a.local_endpoint(ec).port();
  return !ec;
}

int HttpServer::port() const { return impl_->port; }

bool HttpServer::serve(const Handler& dispatch) {
  auto& s = *impl_;
  s.dispatch = &dispatch;
  // A stop that came before this point has already stopped the loop, which
  // then returns at once.
  s.accept();
  s.io.run();
  error_code ec;
  s.acceptor.close(ec);
  std::unique_lock<std::mutex> lk(s.mu);
  for (auto& [seq, slot] : s.slots) shutBoth(slot.fd);
  s.allDone.wait(lk, [&] { return s.running == 0; });
  return !s.failed;
}

void HttpServer::stop() {
  if (!impl_) return;
  impl_->stopping = true;
  impl_->io.stop();
}

}  // namespace kv
