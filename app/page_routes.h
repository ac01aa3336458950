// The two pages: "/" (the main page) and "/print" with "/api/print", which
// keeps the booklet that "/print" then draws as A4 sheets.
#pragma once

#include <string>

#include "app/app.h"
#include "http/message.h"
#include "model/booklet.h"

namespace kv {

// The session cookie's name; its path is the run's base, so it goes to no
// other address of the machine.
inline constexpr const char* kSessionCookie = "kavrilon";

// "/" row; also every unknown path (404). The filled page, which carries the
// token, goes only to a request with the launch secret or the session cookie;
// any other gets a page that explains how to open the program and can do nothing.
Handler mainPage(const App& app, std::string filled);
// Every address outside the run's base: the page that explains how to open the
// program for the address of a page (a window left from an earlier run,
// reloaded), 404 for any other.
Handler outsidePage();
// The page that explains how to open the program, and can do nothing.
extern const char* const kLockedPage;

// A key of the print page good for one PDF job, from its making to its end:
// with it "/print" shows that job's booklet, whatever is printed or exported
// meanwhile. The engine never gets the API token.
class PrintKey {
 public:
  PrintKey(App& app, std::shared_ptr<const Booklet> booklet);
  ~PrintKey();
  PrintKey(const PrintKey&) = delete;
  PrintKey& operator=(const PrintKey&) = delete;
  const std::string& value() const { return key_; }

 private:
  App& app_;
  std::string key_;
};

ApiHandler printApi(App& app);
Handler printPage(App& app, std::string filled);
// The filled print page for one booklet: the booklet and the plan of its
// sheets as JSON in the page's "sheet" element.
std::string fillPrintPage(const std::string& filled, const Booklet& b);

}  // namespace kv
