#include "output/zip.h"

#include <limits>

#include <zlib.h>

namespace kv {
namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50;
constexpr std::uint16_t kVersion = 20;  // 2.0: Deflate
constexpr std::uint16_t kDeflate = 8;

void put16(std::string& s, std::uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, std::uint16_t(v & 0xFFFF));
  put16(s, std::uint16_t(v >> 16));
}

// Raw Deflate (no zlib header or trailer), as zip entries carry it.
[[nodiscard]] Error deflateRaw(std::string_view in, std::string& out) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return "zip: deflate init failed";
  out.resize(deflateBound(&z, uLong(in.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return "zip: deflate failed";
  return std::nullopt;
}

// Everything both headers share: version needed, flags, method, time, date,
// CRC and the two sizes, name length.
void common(std::string& s, std::uint32_t crc, std::uint32_t packed, std::uint32_t size, std::size_t nameLen) {
  put16(s, kVersion);
  put16(s, 0);  // flags: names are ASCII, sizes known up front
  put16(s, kDeflate);
  put16(s, 0);  // time: none, so equal booklets give equal bytes
  put16(s, 0);  // date
  put32(s, crc);
  put32(s, packed);
  put32(s, size);
  put16(s, std::uint16_t(nameLen));
}

}  // namespace

Error ZipWriter::add(const std::string& name, std::string_view data) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (closed_) return "zip: archive already closed";
  if (name.empty() || name.size() > 0xFFFF) return "zip: bad entry name";
  // No Zip64: every size and offset must fit in 32 bits.
  if (data.size() >= kMax || out_.size() >= kMax || entries_.size() >= 0xFFFF) return "zip: archive too large";
  std::string packed;
  if (Error e = deflateRaw(data, packed)) return e;
  if (out_.size() + packed.size() + name.size() + 30 >= kMax) return "zip: archive too large";
  Entry en{name,
           std::uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))),
           std::uint32_t(packed.size()), std::uint32_t(data.size()), std::uint32_t(out_.size())};
  put32(out_, kLocalSig);
  common(out_, en.crc, en.packed, en.size, name.size());
  put16(out_, 0);  // extra field length
  out_ += name;
  out_ += packed;
  entries_.push_back(std::move(en));
  return std::nullopt;
}

Error ZipWriter::close() {
  if (closed_) return "zip: archive already closed";
  std::size_t start = out_.size();
  for (const Entry& en : entries_) {
    put32(out_, kCentralSig);
    put16(out_, kVersion);  // made by
    common(out_, en.crc, en.packed, en.size, en.name.size());
    put16(out_, 0);  // extra field length
    put16(out_, 0);  // comment length
    put16(out_, 0);  // disk number
    put16(out_, 0);  // internal attributes
    put32(out_, 0);  // external attributes
    put32(out_, en.offset);
    out_ += en.name;
  }
  std::size_t size = out_.size() - start;
  if (out_.size() >= std::numeric_limits<std::uint32_t>::max()) return "zip: archive too large";
  put32(out_, kEndSig);
  put16(out_, 0);  // this disk
  put16(out_, 0);  // disk with the central directory
  put16(out_, std::uint16_t(entries_.size()));
  put16(out_, std::uint16_t(entries_.size()));
  put32(out_, std::uint32_t(size));
  put32(out_, std::uint32_t(start));
  put16(out_, 0);  // comment length
  closed_ = true;
  return std::nullopt;
}

}  // namespace kv
