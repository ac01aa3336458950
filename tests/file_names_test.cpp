#include "output/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "support.h"

namespace {

// Repeats the whole string, not one char, so a letter of several bytes stays intact; n of zero or
// less gives "".
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// One row of either table: what is printed when the row fails, title goes in and stem must come
// out.
struct NameCase {
  const char* what;
  std::string title, stem;
};

TEST(FileName, Table) {
  const std::string alef = "א";
  const NameCase cases[] = {
      {"words around a slash and a question mark", "  שלום/עולם?  ", "שלום-עולם"},
      {"a slash between two grades", "ג׳/ד׳", "ג׳-ד׳"},
      {"a backslash and a bar between digits", "1\\2|3", "1-2-3"},
      {"a slash between blanks goes", "א / ב", "א  ב"},
      {"a slash at the end goes", "כיתה ד/", "כיתה ד"},
      {"only full stops, blanks and a slash", ". / .", "סודוקו"},
      {"empty", "", "סודוקו"},
      {"only white space", " \t\n\u00a0 ", "סודוקו"},
      {"tab inside is dropped", "ab\tcd", "abcd"},
      {"every forbidden character", "a<>:\"/\\|?*b", "ab"},
      {"control characters", "\x01x\x1fy\x7f", "xy\x7f"},
      {"Unicode spaces trimmed", "\u3000\u2003title\u00a0\u2029", "title"},
      {"dots and blanks trimmed after the drop", " .. / x . ", "x"},
      {"no-break space survives step three", ".\u00a0x", "\u00a0x"},
      {"inner dots and blanks stay", "a. .b", "a. .b"},
      {"60 code points stay whole", repeat(alef, 60), repeat(alef, 60)},
      {"70 Hebrew letters cut to 60", repeat(alef, 70), repeat(alef, 60)},
      {"four-byte characters count once", repeat("\U0001F600", 12) + repeat(alef, 50),
       repeat("\U0001F600", 12) + repeat(alef, 48)},
      {"a cut stem may end in a blank", repeat("b", 59) + " tail", repeat("b", 59) + " "},
  };
  for (const NameCase& c : cases) EXPECT_EQ(kv::fileName(c.title), c.stem) << c.what;
}

// The name a save writes longest, the stem with a counter, the longer
// extension and the suffix of a file being written, fits the file system's
// limit: 255 bytes, on Windows 255 UTF-16 units. The cut keeps whole
// characters as the reader sees them (an emoji with its skin tone, a family
// joined by zero-width joiners, a flag, a Hebrew letter with its point).
TEST(FileName, TheLongestNameFitsTheFileSystemAndKeepsWholeCharacters) {
  const std::string grin = "\U0001F600", family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const std::string flag = "\U0001F1EE\U0001F1F1", thumb = "\U0001F44D\U0001F3FD", bet = "\u05D1\u05BC";
#ifdef _WIN32
  constexpr bool utf16 = true;
#else
  constexpr bool utf16 = false;
#endif
  const NameCase cases[] = {
      // 4 bytes but 2 UTF-16 units each: 57 fit beside the tail in bytes.
      {"60 emoji", repeat(grin, 60), repeat(grin, utf16 ? 60 : 57)},
      {"59 emoji", repeat(grin, 59), repeat(grin, utf16 ? 59 : 57)},
      {"57 emoji stay whole", repeat(grin, 57), repeat(grin, 57)},
      // The 60th code point is the joiner inside the twelfth family.
      {"families", "a" + repeat(family, 13), "a" + repeat(family, 11)},
      {"flags", "a" + repeat(flag, 30), "a" + repeat(flag, utf16 ? 29 : 28)},
      {"skin tones", "ab" + repeat(thumb, 30), "ab" + repeat(thumb, utf16 ? 29 : 28)},
      {"a pointed Hebrew letter", "x" + repeat(bet, 40), "x" + repeat(bet, 29)},
  };
  const std::string tail = std::string(" (") + std::to_string(kv::kMaxNames) + ").docx" + kv::kPartSuffix;
  for (const NameCase& c : cases) {
    const std::string stem = kv::fileName(c.title);
    EXPECT_EQ(stem, c.stem) << c.what;
    EXPECT_LE(kv::platform::nameUnits(stem + tail), kv::platform::kMaxNameUnits) << c.what;
  }
}

// Names Windows gives to devices, whatever follows the first full stop: the
// stem keeps the word and gets a mark after it, so every title can be saved.
TEST(FileName, DeviceNamesBecomeFileNames) {
  // The mark goes straight after the device word, ahead of a blank or full stop: "Con .docx" gives
  // "Con_ .docx".
  const NameCase cases[] = {
      {"com1 with an extension", "com1.txt", "com1_.txt"},
      {"NUL with an extension", "NUL.tar", "NUL_.tar"},
      {"a bare device", "con", "con_"},
      {"letter case and a blank before the dot", "Con .docx", "Con_ .docx"},
      {"two dots", "aux.tar.gz", "aux_.tar.gz"},
      {"the last ports", "LPT9", "LPT9_"},
      {"a superscript port", "COM¹.x", "COM¹_.x"},
      {"the console's own names", "CONOUT$", "CONOUT$_"},
      {"blanks around are trimmed first", "  prn  ", "prn_"},
      {"not a device: longer word", "console.txt", "console.txt"},
      {"not a device: port 0", "com0.txt", "com0.txt"},
      {"not a device: port 10", "lpt10", "lpt10"},
      {"not a device: after another word", "my nul.txt", "my nul.txt"},
      {"not a device: Hebrew", "נול", "נול"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(kv::fileName(c.title), c.stem) << c.what;
}

// Each stray byte counts as one character, so 65 of them are cut to 60. The literal is split
// before "b" because a hex escape would take that letter as another digit.
TEST(FileName, InvalidUtf8IsKeptByteForByte) {
  // Such a title cannot come through JSON, but the stem must never split or
  // invent bytes.
  EXPECT_EQ(kv::fileName("a\xff"
                         "b"),
            "a\xff"
            "b");
  EXPECT_EQ(kv::fileName(repeat("\xff", 65)), repeat("\xff", 60));
}

class UniquePath : public ::testing::Test {
 protected:
  // Each test gets a new fixture object and so its own folder; files made by one test don't take
  // names in another.
  kvtest::TempDir dir;
  // Paths as the program joins them, with the platform's separator.
  std::string path(const std::string& name) { return kv::platform::join(dir.path, name); }
  // u8path reads the name as UTF-8, which the Hebrew names need on Windows. The unnamed stream
  // closes at the end of the statement, so the file is there before the next call looks.
  void touch(const std::string& name) { std::ofstream(std::filesystem::u8path(path(name))) << "x"; }
};

TEST_F(UniquePath, PlainNameWhenFree) { EXPECT_EQ(kv::uniquePath(dir.path, "ספר", ".docx"), path("ספר.docx")); }

TEST_F(UniquePath, CounterStartsAtTwoAndGoesOn) {
  touch("ספר.docx");
  EXPECT_EQ(kv::uniquePath(dir.path, "ספר", ".docx"), path("ספר (2).docx"));
  touch("ספר (2).docx");
  EXPECT_EQ(kv::uniquePath(dir.path, "ספר", ".docx"), path("ספר (3).docx"));
}

TEST_F(UniquePath, FreePlainNameWinsOverFreeCounters) {
  touch("ספר (2).docx");
  EXPECT_EQ(kv::uniquePath(dir.path, "ספר", ".docx"), path("ספר.docx"));
}

TEST_F(UniquePath, ExtensionIsPartOfTheName) {
  touch("ספר.docx");
  EXPECT_EQ(kv::uniquePath(dir.path, "ספר", ".pdf"), path("ספר.pdf"));
}

// ASSERT, because without the folder the plain name would be free and the check below would mean
// nothing.
TEST_F(UniquePath, FolderOfThatNameCountsAsTaken) {
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(path("x.pdf"))));
  EXPECT_EQ(kv::uniquePath(dir.path, "x", ".pdf"), path("x (2).pdf"));
}

// Filling the plain name and 2 to 998 leaves 999 as the one free counter. Once that is taken too
// there is no path, rather than a counter of 1000.
TEST_F(UniquePath, LastCounterIsTestedAndNoneWhenAllAreTaken) {
  touch("x.pdf");
  for (int i = 2; i <= 998; i++) touch("x (" + std::to_string(i) + ").pdf");
  EXPECT_EQ(kv::uniquePath(dir.path, "x", ".pdf"), path("x (999).pdf"));
  touch("x (999).pdf");
  EXPECT_EQ(kv::uniquePath(dir.path, "x", ".pdf"), std::nullopt);
}

}  // namespace
