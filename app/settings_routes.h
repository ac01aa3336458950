// The shell's own API routes.
#pragma once

#include <cstddef>

#include "app/app.h"
#include "http/message.h"

namespace kv {

// The most of a draft's and of an open request's body that is read.
inline constexpr std::size_t kDraftLimit = 256 * 1024;
inline constexpr std::size_t kOpenLimit = 4096;

// Shown when settings.json cannot be written.
inline constexpr const char* kSettingsNotSaved = "לא הצלחנו לשמור את ההגדרות";

ApiHandler stateApi(App& app);
ApiHandler pingApi();
ApiHandler draftApi(App& app);
ApiHandler acceptApi(App& app);
ApiHandler openApi(App& app);

}  // namespace kv
