// A zip archive written into memory: Deflate entries, no dates, no extras.
// Just enough of the format for an Office package; the same entries give the
// same bytes every time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kv {

class ZipWriter {
 public:
  // Compresses `data` and appends it as the next entry.
  [[nodiscard]] Error add(const std::string& name, std::string_view data);
  // Appends the central directory and the end record; the archive is then `bytes()`.
  [[nodiscard]] Error close();
  const std::string& bytes() const { return out_; }

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc, packed, size, offset;
  };
  std::string out_;
  std::vector<Entry> entries_;
  bool closed_ = false;
};

}  // namespace kv
