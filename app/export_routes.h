// "/api/docx" and "/api/pdf": save the booklet in the output folder.
#pragma once

#include <string>

#include "app/app.h"
#include "http/message.h"

namespace kv {

ApiHandler exportApi(App& app, std::string kind);  // "docx" or "pdf"
// Removes the Word and PDF files that a save cut short left in the output
// folder under their temporary names; nothing else in it is touched.
void removeStaleParts(const std::string& folder);
}  // namespace kv
