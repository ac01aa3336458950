// The shell's own API routes.
#pragma once

#include "server/app.h"
#include "server/http.h"

namespace kv {

// Shown when settings.json cannot be written.
inline constexpr const char* kSettingsNotSaved = "לא הצלחנו לשמור את ההגדרות";

ApiHandler stateApi(App& app);
ApiHandler pingApi();
ApiHandler draftApi(App& app);
ApiHandler acceptApi(App& app);
ApiHandler openApi(App& app);

}  // namespace kv
