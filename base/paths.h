// Lexical path cleaning (no file-system access), by Windows rules or POSIX rules.
#pragma once

#include <string>

namespace kv {

// Windows: "/" becomes "\", repeated separators one, "." removed, ".." removes the
// element before it (dropped at the root, kept at the start of a relative path),
// no trailing separator but on the root, the volume (drive or share) kept, "" -> ".".
std::string cleanWindowsPath(const std::string& p);
std::string windowsParent(const std::string& cleaned);
// The same rules with "/" and no volume.
std::string cleanPosixPath(const std::string& p);
std::string posixParent(const std::string& cleaned);

// The rules of the platform the program runs on.
std::string cleanPath(const std::string& p);
std::string parentPath(const std::string& cleaned);

}  // namespace kv
