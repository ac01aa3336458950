# Writes OUT, a C++ source that holds the files of DIR as byte arrays.
set(items
  "mainTemplate index.html"
  "printTemplate print.html"
  "boardScript board.js"
  "emblemPng emblem.png"
  "logoWebp logo.webp")
set(src "// Generated from web/ by cmake/embed.cmake. Do not edit.\n#include \"web/assets.h\"\nnamespace kv::assets {\n")
foreach(item IN LISTS items)
  string(REPLACE " " ";" parts "${item}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  file(READ ${DIR}/${file} hex HEX)
  file(SIZE ${DIR}/${file} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" bytes "${bytes}")
  string(APPEND src "static const char ${name}_data[] = {${bytes}0};\n")
  string(APPEND src "const std::string_view ${name}(${name}_data, ${size});\n")
endforeach()
string(APPEND src "}  // namespace kv::assets\n")
file(WRITE ${OUT}.tmp "${src}")
file(RENAME ${OUT}.tmp ${OUT})
