#include "app/settings_routes.h"

#include <algorithm>

#include "app/refusal_texts.h"
#include "app/settings_file.h"
#include "base/json.h"
#include "base/paths.h"
#include "model/settings.h"
#include "platform/platform.h"

namespace kv {
namespace {

constexpr const char* kForbidden = "forbidden";
constexpr const char* kAcceptNotSaved = "לא הצלחנו לשמור את ההסכמה לתנאי השימוש";
constexpr const char* kAskedAgain = ", ולכן נשאל עליה שוב בפעם הבאה שהתוכנה תיפתח.";
constexpr const char* kGone = " כבר לא נמצא בתיקייה. ייתכן שהוא הועבר או נמחק.";
constexpr const char* kNoOpener = "לא נמצאה במחשב תוכנה שפותחת קבצים ותיקיות.";

std::string folderOf(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string settingsNotSaved(const Error& e, const std::string& folder) {
  const std::string why = refusalReason(e, folder);
  return why.empty() ? std::string(kSettingsNotSaved) : kSettingsNotSaved + why + ".";
}

// Writes the newest settings. Saves are serialised and each one writes what is
// current when its turn comes, so overlapping saves leave the newest state.
// The error is the platform's, for the caller to say why.
[[nodiscard]] Error saveCurrent(App& app) {
  std::lock_guard<std::mutex> turn(app.saveMu);
  Settings now;
  {
    std::lock_guard<std::mutex> lk(app.mu);
    now = app.settings;
  }
  return saveSettings(app.cfg.settingsPath, now);
}

}  // namespace

ApiHandler stateApi(App& app) {
  return [&app](Request&, Response& w) -> Error {
    std::lock_guard<std::mutex> lk(app.mu);  // held until the reply is written
    nlohmann::json v;
    v["accepted"] = app.settings.Accepted;
    v["draft"] = nullptr;
    v["folder"] = app.cfg.outputDir;
    std::string text = jsonText(v);
    if (!app.settings.Draft.empty()) {
      // The draft goes out as the raw value it is; the map's keys stay sorted
      // because "draft" sits where null was.
      const std::string null = "\"draft\":null";
      text.replace(text.find(null), null.size(), "\"draft\":" + rawCompact(app.settings.Draft));
    }
    reply(w, text);
    return std::nullopt;
  };
}

ApiHandler pingApi() {
  return [](Request&, Response& w) -> Error {
    reply(w, "true");
    return std::nullopt;
  };
}

ApiHandler draftApi(App& app) {
  return [&app](Request& r, Response& w) -> Error {
    Body body = r.readBody(kDraftLimit);
    // Refused at the door: what could not be read back at the next start
    // (bad UTF-8, a lone surrogate, 1e999999, nesting past the cap).
    auto end = jsonValueEnd(body.bytes, kDraftDepth);
    if (!end) {
      if (body.overLimit) return "draft too large";
      return jsonValueEnd(body.bytes) ? "draft nested too deep" : "draft is not JSON";
    }
    std::size_t start = body.bytes.find_first_not_of(" \t\r\n");
    {
      std::lock_guard<std::mutex> lk(app.mu);
      app.settings.Draft = body.bytes.substr(start, *end - start);
    }
    if (Error err = saveCurrent(app)) return settingsNotSaved(err, folderOf(app.cfg.settingsPath));
    reply(w, "true");
    return std::nullopt;
  };
}

// The user has accepted, and the page goes on either way: a choice that cannot
// be kept is no reason to keep them at the door. They are told that it will be
// asked again, and why.
ApiHandler acceptApi(App& app) {
  return [&app](Request&, Response& w) -> Error {
    {
      std::lock_guard<std::mutex> lk(app.mu);
      app.settings.Accepted = true;
    }
    if (Error err = saveCurrent(app)) {
      nlohmann::json out;
      out["saved"] = false;
      out["notice"] = kAcceptNotSaved + refusalReason(err, folderOf(app.cfg.settingsPath)) + kAskedAgain;
      reply(w, jsonText(out));
      return std::nullopt;
    }
    reply(w, "true");
    return std::nullopt;
  };
}

ApiHandler openApi(App& app) {
  return [&app](Request& r, Response& w) -> Error {
    // Every failure of the read leaves the path empty: the folder itself opens.
    std::string path;
    Body body = r.readBody(kOpenLimit);
    if (auto j = firstJsonValue(body.bytes)) {
      if (j->is_object() && j->contains("path") && (*j)["path"].is_string()) path = (*j)["path"].get<std::string>();
    }
    // A NUL ends the path early for the opener and the Windows command line, so
    // "x/..\0y" would pass the lexical test and open the parent. No saved file
    // has a control character in its name (file names drop them), so any such
    // path is refused. DEL stays: a title may carry it into a file name.
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      return kForbidden;
    std::string folder = cleanPath(app.cfg.outputDir);
    std::string target = path.empty() ? folder : cleanPath(path);
    // Only the folder itself or an entry directly in it, compared byte for byte.
    if (target != folder && parentPath(target) != folder) return kForbidden;
    // An entry in the folder may be a link to anywhere else: where it really
    // leads must pass the same test. An entry that does not exist opens nothing.
    if (target != folder) {
      const auto realTarget = platform::realPath(target);
      const auto realFolder = platform::realPath(folder);
      if (realTarget && !realFolder) return kForbidden;
      if (realTarget) {
        const std::string t = cleanPath(*realTarget), f = cleanPath(*realFolder);
        if (t != f && parentPath(t) != f) return kForbidden;
      }
    }
    // A folder that cannot be made is no reason to refuse: the system's handler
    // then says what is missing in its own words.
    (void)platform::makeDirs(folder);
    // A saved file that was moved or deleted since: the handler would say so
    // in words of its own, or nothing at all.
    if (target != folder && platform::pathState(target) == platform::PathState::Missing)
      return "הקובץ \u2068" + target.substr(folder.size() + 1) + "\u2069" + kGone;
    if (platform::openPath(target)) return kNoOpener;
    reply(w, "true");
    return std::nullopt;
  };
}

}  // namespace kv
