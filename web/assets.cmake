# The one list of embedded assets: the name the program reads each by, and its
# file under web/. An HTML file is first joined from the style sheets its
# include markers name (cmake/embed.cmake); web/CMakeLists.txt writes assets.h
# from it.
set(KV_ASSETS
  "mainTemplate page/index.html"
  "printTemplate print.html"
  "emblemPng emblem.png"
  "logoWebp logo.webp")
# The pages' script modules, each served at "/" and its path here; the pages
# import them by relative paths.
set(KV_SCRIPTS
  shared/catalogue.js
  shared/board.js
  shared/el.js
  page/about.js
  page/api.js
  page/draft.js
  page/export.js
  page/game.js
  page/hint.js
  page/history.js
  page/notice.js
  page/panel.js
  page/results.js
  page/rules.js
  page/start.js
  page/state.js
  page/typein.js)
