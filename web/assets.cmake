# The one list of embedded assets: the name the program reads each by, and its
# file under web/. An HTML file is first joined from the parts its include
# markers name (cmake/embed.cmake); web/CMakeLists.txt writes assets.h from it.
set(KV_ASSETS
  "mainTemplate page/index.html"
  "printTemplate print.html"
  "boardScript board.js"
  "emblemPng emblem.png"
  "logoWebp logo.webp")
