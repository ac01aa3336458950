// The zip writer, read back by real readers: unzip's own test and Python's
// zipfile, which check every CRC and inflate every entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "output/zip.h"
#include "platform/platform.h"
#include "tests/support.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Entries that exercise the format: an empty one, a stored-size-bigger-than-
// packed one, bytes that do not compress, names in folders. (Names are ASCII,
// as an Office package's are: the writer does not flag names as UTF-8.)
Entries sample() {
  std::string noise;
  std::uint32_t x = 2463534242u;
  for (int i = 0; i < 70000; i++) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    noise += static_cast<char>(x & 0xFF);
  }
  // Built by append: gcc 12 at -O1 reports a false bounds warning on
  // std::string(n, c) + "..." (its known -Warray-bounds fault).
  std::string long_run(200000, 'a');
  long_run += "end";
  return {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
          {"empty.txt", ""},
          {"word/document.xml", long_run},
          {"media/noise.bin", noise},
          {"docProps/app.xml", "שלום\n"}};
}

std::string zipOf(const Entries& entries) {
  kv::ZipWriter z;
  for (const auto& [name, data] : entries) EXPECT_FALSE(z.add(name, data)) << name;
  EXPECT_FALSE(z.close());
  return z.bytes();
}

std::string slurp(const std::string& path) { return kv::platform::readFile(path).value_or("<missing>"); }

TEST(Zip, UnzipTestsEveryEntryAndPythonReadsThemBack) {
#ifdef _WIN32
  // The readers are Linux programs; the writer is the same portable code on
  // both platforms.
  GTEST_SKIP() << "unzip and python run on Linux";
#endif
  kvtest::TempDir dir;
  const Entries entries = sample();
  const std::string archive = dir.file("a.zip");
  ASSERT_FALSE(kv::platform::writeFileAtomic(archive, zipOf(entries)));

  EXPECT_EQ(std::system(("unzip -tq '" + archive + "' > '" + dir.file("unzip.log") + "' 2>&1").c_str()), 0)
      << slurp(dir.file("unzip.log"));

  // zipfile checks each CRC as it reads; the script writes the names, in the
  // archive's order, and each entry into a folder of its own.
  const std::string out = dir.file("out");
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "names = [i.filename for i in z.infolist()]\n"
      "assert all(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist())\n"
      "open(sys.argv[2] + '/names', 'w', encoding='utf-8').write('\\n'.join(names))\n"
      "for k, n in enumerate(names): open(sys.argv[2] + '/%d' % k, 'wb').write(z.read(n))\n";
  ASSERT_FALSE(kv::platform::makeDirs(out));
  ASSERT_FALSE(kv::platform::writeFileAtomic(dir.file("read.py"), script));
  ASSERT_EQ(std::system(("python3 '" + dir.file("read.py") + "' '" + archive + "' '" + out + "'").c_str()), 0);

  std::string names;
  for (const auto& e : entries) {
    if (!names.empty()) names += '\n';
    names += e.first;
  }
  EXPECT_EQ(slurp(out + "/names"), names);
  for (std::size_t k = 0; k < entries.size(); k++)
    EXPECT_EQ(slurp(out + "/" + std::to_string(k)), entries[k].second) << entries[k].first;
}

TEST(Zip, TheSameEntriesGiveTheSameBytes) {
  const std::string a = zipOf(sample()), b = zipOf(sample());
  EXPECT_EQ(a, b);
  Entries other = sample();
  other[1].second.assign(1, 'x');
  EXPECT_NE(zipOf(other), a);
  // No dates: the time and date fields of the first local header are zero.
  ASSERT_GT(a.size(), 14u);
  EXPECT_EQ(a.substr(0, 4), std::string("PK\3\4"));
  EXPECT_EQ(a.substr(10, 4), std::string(4, '\0'));
}

TEST(Zip, RefusesBadNamesAndUseAfterClose) {
  kv::ZipWriter z;
  EXPECT_TRUE(z.add("", "x"));
  EXPECT_TRUE(z.add(std::string(0x10000, 'n'), "x"));
  EXPECT_FALSE(z.add("a", "x"));
  EXPECT_FALSE(z.close());
  const std::string closed = z.bytes();
  EXPECT_TRUE(z.add("b", "y"));
  EXPECT_TRUE(z.close());
  EXPECT_EQ(z.bytes(), closed);  // nothing written after the end record
}

}  // namespace
