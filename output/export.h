// "/api/docx" and "/api/pdf": save the booklet in the output folder.
#pragma once

#include <string>

#include "server/app.h"
#include "server/http.h"

namespace kv {

ApiHandler exportApi(App& app, std::string kind);  // "docx" or "pdf"
}  // namespace kv
