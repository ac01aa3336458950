// Lexical path cleaning, in the Windows and the POSIX form.
#include <gtest/gtest.h>

#include "base/paths.h"

using namespace kv;

// Going up from a root is dropped, so C:\a\..\..\b becomes C:\b, while a relative path keeps the
// steps it cannot cancel. Slashes become backslashes and repeated ones merge, except the pair that
// opens a server path.
TEST(Paths, WindowsCleaning) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"C:/Users/a/Documents/x.docx", "C:\\Users\\a\\Documents\\x.docx"},
      {"C:\\Users\\\\a\\.\\b\\", "C:\\Users\\a\\b"},
      {"C:\\a\\..\\..\\b", "C:\\b"},
      {"C:\\", "C:\\"},
      {"..\\a\\..\\..\\b", "..\\..\\b"},
      {"a\\..", "."},
      {"", "."},
      {"\\\\server\\share\\dir\\..\\f.pdf", "\\\\server\\share\\f.pdf"},
      {"//server/share/x", "\\\\server\\share\\x"},
      {"c:\\Docs\\..", "c:\\"},
      // A first element that looks like a drive stays relative.
      {"./\\a:///", ".\\a:"},
      {"x\\..\\b:\\c", ".\\b:\\c"},
      {"V:Q:.~/{", "V:Q:.~\\{"},
  };
  for (auto& c : cases) EXPECT_EQ(cleanWindowsPath(c.in), c.out) << c.in;
  EXPECT_EQ(windowsParent("C:\\a\\b"), "C:\\a");
  EXPECT_EQ(windowsParent("C:\\a"), "C:\\");
  // A drive or share root keeps its closing backslash; other parents lose it.
  EXPECT_EQ(windowsParent("\\\\server\\share\\f.pdf"), "\\\\server\\share\\");
  EXPECT_EQ(windowsParent("a"), ".");
  EXPECT_EQ(windowsParent(".\\b:\\c"), ".\\b:");
  EXPECT_EQ(windowsParent(".\\b:"), ".");
  EXPECT_EQ(windowsParent("V:Q:.~\\{"), "V:Q:.~");
}

// The same rules with "/": /a/../../b stops at the root and gives /b, but a/../../b has one step
// left over and gives ../b. An empty path becomes ".".
TEST(Paths, PosixCleaning) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"/home/u//Documents/./x/", "/home/u/Documents/x"},
      {"/a/../../b", "/b"},
      {"a/../../b", "../b"},
      {"/", "/"},
      {"", "."},
  };
  for (auto& c : cases) EXPECT_EQ(cleanPosixPath(c.in), c.out) << c.in;
  EXPECT_EQ(posixParent("/a/b"), "/a");
  // The root is its own text, so the slash stays; a bare name has "." as its parent.
  EXPECT_EQ(posixParent("/a"), "/");
  EXPECT_EQ(posixParent("a"), ".");
}
