// The settings file on disk: written whole in its layout, read back, and
// defaults whenever it cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "app/settings_file.h"
#include "platform/platform.h"
#include "tests/support.h"

namespace {

TEST(SettingsFile, SaveMakesTheFolderAndLoadReadsItBack) {
  kvtest::TempDir dir;
  const std::string path = dir.file("a/b/settings.json");
  const kv::Settings s{true, R"({"title":"שלום"})"};
  ASSERT_FALSE(kv::saveSettings(path, s));
  EXPECT_EQ(kv::platform::readFile(path).value_or(""), kv::encodeSettings(s));
  const kv::Settings back = kv::loadSettings(path);
  EXPECT_EQ(back.Accepted, s.Accepted);
  EXPECT_EQ(back.Draft, s.Draft);
}

TEST(SettingsFile, LoadGivesDefaultsAndSaveFailsWhereNoFileCanBe) {
  kvtest::TempDir dir;
  for (const std::string& path : {dir.file("missing.json"), dir.path}) {
    const kv::Settings s = kv::loadSettings(path);
    EXPECT_FALSE(s.Accepted) << path;
    EXPECT_EQ(s.Draft, "") << path;
  }
  ASSERT_FALSE(kv::platform::writeFileAtomic(dir.file("file"), "x"));
  EXPECT_TRUE(kv::saveSettings(dir.file("file/settings.json"), {true, ""}));  // its folder is a file
}

}  // namespace
