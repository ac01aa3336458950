// The request and response the handlers see. The HTTP library stays behind
// http/server.cpp, so handlers are plain functions over these two records.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kv {

struct Body {
  std::string bytes;       // at most the limit asked for
  bool overLimit = false;  // the body went on past the limit (the rest was drained)
  bool failed = false;     // cut short, badly framed or too slow: the server answers the request itself
};

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // without the query
  std::string query;   // raw query string, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::pair<std::string, std::string>> params;  // decoded query keys
  // The body's declared length, known from the head; none for a chunked body,
  // whose length shows only as it is read.
  std::optional<std::uint64_t> bodyLength = 0;
  // Reads the body once, keeping at most `limit` bytes.
  std::function<Body(std::size_t limit)> readBody = [](std::size_t) { return Body{}; };
  // Marks the connection as one of the program's own windows (the request
  // proved it holds a secret of this run): when connections run short, it is
  // never the one let go to make room.
  std::function<void()> trust = [] {};

  std::string header(const std::string& name) const;  // first value, case-insensitive; "" when missing
  std::string param(const std::string& key) const;    // first value; "" when missing
};

// The rest of a reply that stays open (Response::hold), written on the
// connection's own thread while the client stays.
class Stream {
 public:
  virtual ~Stream() = default;
  // Sends more of the body; false when it could not be sent whole in time.
  virtual bool send(std::string_view bytes) = 0;
  // Waits for up to `d`; false as soon as the client has gone or the server stops.
  virtual bool wait(std::chrono::milliseconds d) = 0;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A reply that stays open: the head (and `body`) go out, then `hold` runs
  // with the rest of the body, and the connection ends when it returns.
  std::function<void(Stream&)> hold;

  void set(const std::string& name, const std::string& value);  // replaces
  void remove(const std::string& name);
  std::string get(const std::string& name) const;
};

// The replies that the server and the router make themselves, before or
// instead of a route; the page shows the text of a reply that fails.
inline constexpr const char* kBadRequestText = "הבקשה הגיעה פגומה ולא טופלה. נסו שוב.";
inline constexpr const char* kTooLargeText = "הבקשה גדולה מדי ולא טופלה.";
inline constexpr const char* kTooSlowText = "הבקשה הגיעה לאט מדי ולא טופלה. נסו שוב.";
inline constexpr const char* kBusyText = "התוכנה עסוקה מדי כרגע. נסו שוב בעוד רגע.";

using Handler = std::function<void(Request&, Response&)>;
// A guarded API handler writes its reply with `reply` and returns none, or
// writes nothing and returns the error that the guard turns into a 400.
using ApiHandler = std::function<Error(Request&, Response&)>;

// JSON reply: status 200, "application/json", the text and one line feed.
void reply(Response& w, const std::string& json);
// Plain-text error reply: the message and one line feed.
void textError(Response& w, const std::string& message, int status);
// An HTML page, status 200, not cached, framable only by its own origin.
void page(Response& w, const std::string& html);
// A script module of the pages, status 200, not cached (a newer program on the
// same port brings newer modules) and never read as anything but script.
void script(Response& w, std::string_view js);

// Equal only when both have the same length and every byte is equal; for equal
// lengths the time does not depend on where they differ.
bool constantTimeEqual(const std::string& a, const std::string& b);

}  // namespace kv
