/*
 * Turns a failed write's error into a Hebrew clause, testing disk-full before denied permission.
 */
#include "app/refusal_texts.h"

#include "platform/platform.h"

namespace kv {

std::string refusalReason(const Error& e, const std::string& folder) {
  if (platform::isDiskFull(e)) return kDiskFullReason;
  if (platform::isDenied(e)) return " כי אין הרשאה לכתוב בתיקייה " + folder;
  return "";
}

}  // namespace kv
