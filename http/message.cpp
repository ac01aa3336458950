/*
 * Looks up headers and parameters, edits headers and fills in ready-made replies on the plain
 * request and response records. Lookups scan the pairs in stored order, and setting a header first
 * removes its namesakes in any letter case. The reply builders overwrite status and body but leave
 * unrelated headers standing.
 */
#include "http/message.h"

#include <algorithm>
#include <cctype>

namespace kv {
namespace {
bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char can hold for bytes
           // above 127.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::string Request::header(const std::string& name) const {
  for (auto& [k, v] : headers)
    if (sameName(k, name)) return v;
  return "";
}

// Keys match by exact case, unlike header names; an empty value looks the same as a missing key.
std::string Request::param(const std::string& key) const {
  for (auto& [k, v] : params)
    if (k == key) return v;
  return "";
}

void Response::set(const std::string& name, const std::string& value) {
  remove(name);
  headers.emplace_back(name, value);
}

void Response::remove(const std::string& name) {
  std::erase_if(headers, [&](auto& h) { return sameName(h.first, name); });
}

std::string Response::get(const std::string& name) const {
  for (auto& [k, v] : headers)
    if (sameName(k, name)) return v;
  return "";
}

void reply(Response& w, const std::string& json) {
  w.status = 200;
  w.set("Content-Type", "application/json");
  w.body = json + "\n";
}

void textError(Response& w, const std::string& message, int status) {
  // A length set for an earlier body would not fit this message.
  w.remove("Content-Length");
  w.set("Content-Type", "text/plain; charset=utf-8");
  w.set("X-Content-Type-Options", "nosniff");
  w.status = status;
  w.body = message + "\n";
}

void page(Response& w, const std::string& html) {
  w.status = 200;
  w.set("Content-Type", "text/html; charset=utf-8");
  w.set("Cache-Control", "no-store");
  w.set("X-Frame-Options", "SAMEORIGIN");
  w.body = html;
}

void script(Response& w, std::string_view js) {
  w.status = 200;
  w.set("Content-Type", "text/javascript; charset=utf-8");
  w.set("Cache-Control", "no-store");
  w.set("X-Content-Type-Options", "nosniff");
  w.body = std::string(js);
}

bool constantTimeEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // No early exit: 'a' ^ 'c' leaves 2 in diff, and later equal bytes cannot clear it.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace kv
