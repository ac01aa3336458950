// The shell's own API routes.
#pragma once

#include "app/app.h"
#include "http/message.h"

namespace kv {

// Shown when settings.json cannot be written.
inline constexpr const char* kSettingsNotSaved = "לא הצלחנו לשמור את ההגדרות";

ApiHandler stateApi(App& app);
ApiHandler pingApi();
ApiHandler draftApi(App& app);
ApiHandler acceptApi(App& app);
ApiHandler openApi(App& app);

}  // namespace kv
