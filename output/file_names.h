// Names of saved files: a title made safe for Windows, and a name in a folder
// that is still free.
#pragma once

#include <optional>
#include <string>

namespace kv {

// The file name stem for a title: trimmed, without control characters and the
// characters Windows refuses, at most 60 code points and short enough that
// every name a save gives it fits the file system (255 bytes, or on Windows
// 255 UTF-16 units), cut between whole characters; "סודוקו" when nothing is left.
std::string fileName(const std::string& title);

// How many names uniquePath can hand out for one stem; also how often a save
// may try again when the name it was given is taken meanwhile.
inline constexpr int kMaxNames = 999;
// What a Word or PDF file is called while it is being written, after its final
// name: a name of our own, since browsers call their downloads in progress
// ".part", and the start-up sweep must never take one of those.
inline constexpr const char* kPartSuffix = ".kavrilon-tmp";

// The first free path among folder/stem+ext, folder/stem (2)+ext, ...
// (kMaxNames). None when every one of them is taken: a taken name is never
// handed out.
std::optional<std::string> uniquePath(const std::string& folder, const std::string& stem, const std::string& ext);

}  // namespace kv
