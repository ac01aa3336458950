// The request and response the handlers see. The HTTP library stays behind
// http/server.cpp, so handlers are plain functions over these two records.
#pragma once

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

  std::string header(const std::string& name) const;  // first value, case-insensitive; "" when missing
  std::string param(const std::string& key) const;    // first value; "" when missing
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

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
