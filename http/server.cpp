// The only place that knows cpp-httplib.
#include "http/server.h"

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include <httplib.h>

namespace kv {
namespace {

// One thread per connection. The library's fixed pool stalls when a browser
// holds keep-alive connections open while a long request (a batch, a PDF) runs.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard<std::mutex> lk(mu_);
      ++running_;
    }
    std::thread([this, fn = std::move(fn)] {
      fn();
      std::lock_guard<std::mutex> lk(mu_);
      if (--running_ == 0) done_.notify_all();
    }).detach();
  }
  // The server object must outlive every connection thread.
  void shutdown() override {
    std::unique_lock<std::mutex> lk(mu_);
    done_.wait(lk, [&] { return running_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable done_;
  int running_ = 0;
};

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

// Bodies beyond this are not worth draining; the connection is dropped instead.
constexpr std::size_t kDrainCap = 64u << 20;

Request convert(const httplib::Request& in) {
  Request r;
  r.method = in.method;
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
    if (k == "Content-Type") type = v;  // handlers set it under this name
    else out.set_header(k, v);
  }
  out.set_content(w.body, type.empty() ? "text/plain" : type);
}

}  // namespace

struct HttpServer::Impl {
  httplib::Server svr;
  int port = 0;
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
  auto& s = impl_->svr;
  s.new_task_queue = [] { return new ThreadPerConnection; };
  s.set_socket_options(exclusiveSocket);
  s.set_read_timeout(5, 0);  // the wait for a request's header
  s.set_keep_alive_max_count(1000);
  // Each route reads its body through its own limit; the library never refuses one.
  s.set_payload_max_length(std::numeric_limits<std::size_t>::max());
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

bool HttpServer::serve(Handler dispatch) {
  auto& s = impl_->svr;
  auto plain = [dispatch](const httplib::Request& in, httplib::Response& out) {
    Request r = convert(in);
    r.readBody = [&in](std::size_t limit) {  // the library has read it already
      Body b;
      b.overLimit = in.body.size() > limit;
      b.bytes = in.body.substr(0, limit);
      return b;
    };
    Response w;
    dispatch(r, w);
    send(w, out);
  };
  auto streamed = [dispatch](const httplib::Request& in, httplib::Response& out,
                             const httplib::ContentReader& reader) {
    Request r = convert(in);
    bool consumed = false;
    r.readBody = [&](std::size_t limit) {
      Body b;
      if (consumed) return b;
      consumed = true;
      std::size_t seen = 0;
      reader([&](const char* data, std::size_t n) {
        if (b.bytes.size() < limit) b.bytes.append(data, std::min(n, limit - b.bytes.size()));
        seen += n;
        if (seen > limit) b.overLimit = true;
        return seen <= limit + kDrainCap;
      });
      return b;
    };
    Response w;
    dispatch(r, w);
    // An unread body would be taken for the next request on this connection.
    if (!consumed) r.readBody(0);
    send(w, out);
  };
  const std::string all = ".*";
  s.Get(all, plain);
  s.Options(all, plain);
  s.Post(all, streamed);
  s.Put(all, streamed);
  s.Patch(all, streamed);
  s.Delete(all, streamed);
  return s.listen_after_bind();
}

void HttpServer::stop() {
  if (impl_ && impl_->svr.is_running()) impl_->svr.stop();
}

}  // namespace kv
