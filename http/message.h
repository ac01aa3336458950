// The request and response the handlers see. The HTTP library stays behind
// http/server.cpp, so handlers are plain functions over these two records.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kv {

struct Body {
  std::string bytes;       // at most the limit asked for
  bool overLimit = false;  // the body went on past the limit (the rest was drained)
};

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // without the query
  std::string query;   // raw query string, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::pair<std::string, std::string>> params;  // decoded query keys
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

// Equal only when both have the same length and every byte is equal; for equal
// lengths the time does not depend on where they differ.
bool constantTimeEqual(const std::string& a, const std::string& b);

}  // namespace kv
