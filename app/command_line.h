// The program started with an option rather than plainly: it prints its
// version or its usage, or ends this user's running instance (what the
// installers ask for before they replace or remove the program), and ends.
#pragma once

#include <string>

namespace kv {

// The exit status: 0 done, 1 the running instance would not end, 2 an unknown
// option. What is to be printed is added to `out` and `err`.
int runOption(const std::string& option, const std::string& dataDir, std::string& out, std::string& err);

}  // namespace kv
