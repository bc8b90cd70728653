# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the dashboard's files into a C++ source as raw strings, so the program serves them
# from memory whatever is installed where.
#   cmake -DOUT=<file.cpp> -DDIR=<assets folder> -DFILES=a.html,b.js -P EmbedAssets.cmake
set(text "// Generated from src/web/assets by EmbedAssets.cmake; do not edit.\n#include <string_view>\n\nnamespace vrx::web::assets {\n")
string(REPLACE "," ";" FILES "${FILES}")
foreach(name IN LISTS FILES)
  file(READ "${DIR}/${name}" body)
  if(body MATCHES "\\)VRXASSET\"")
    message(FATAL_ERROR "${name} holds the raw string's end marker")
  endif()
  string(MAKE_C_IDENTIFIER "${name}" id)
  string(APPEND text "extern const std::string_view ${id};\nconst std::string_view ${id} = R\"VRXASSET(${body})VRXASSET\";\n")
endforeach()
string(APPEND text "}  // namespace vrx::web::assets\n")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
