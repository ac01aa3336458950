// "/api/docx" and "/api/pdf": save the booklet in the output folder.
#pragma once

#include <string>

#include "app/app.h"
#include "http/message.h"

namespace kv {

ApiHandler exportApi(App& app, std::string kind);  // "docx" or "pdf"
}  // namespace kv
