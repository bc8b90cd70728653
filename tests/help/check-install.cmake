# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch prefix and checks that a Linux desktop finds the program,
# its help file, its desktop entry, its icons, its software-centre entry and its manual
# pages there.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P check-install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()
set(id org.orvelo.vrxtool)
set(icons "")
foreach(size 16 32 48 64 128 256)
  list(APPEND icons "share/icons/hicolor/${size}x${size}/apps/vrxtool.png")
endforeach()
foreach(f
    "bin/VRXTool"
    "bin/vrx-sim"
    "bin/vrx-logger"
    "lib/systemd/system/vrx-logger@.service"
    "share/vrxtool/Orvelo Help.chm"
    "share/applications/${id}.desktop"
    "share/metainfo/${id}.metainfo.xml"
    "share/icons/hicolor/scalable/apps/vrxtool.svg"
    ${icons}
    "share/man/man1/VRXTool.1.gz"
    "share/man/man1/vrx-sim.1.gz"
    "share/man/man1/vrx-logger.1.gz")
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The service starts the program where this install put it, whatever the prefix.
file(STRINGS "${PREFIX}/lib/systemd/system/vrx-logger@.service" exec REGEX "^ExecStart=")
string(FIND "${exec}" "ExecStart=${PREFIX}/bin/vrx-logger " at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the unit starts '${exec}', not ${PREFIX}/bin/vrx-logger")
endif()
file(READ "${PREFIX}/share/applications/${id}.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=VRXTool" "Icon=vrxtool")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()
# Each PNG is a PNG of the size its folder names (IHDR width and height), which is what icon
# themes look it up by.
foreach(icon IN LISTS icons)
  string(REGEX MATCH "/([0-9]+)x" _ "${icon}")
  math(EXPR want "${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" want "${want}")
  string(LENGTH "${want}" n)
  while(n LESS 8)
    string(PREPEND want "0")
    math(EXPR n "${n} + 1")
  endwhile()
  file(READ "${PREFIX}/${icon}" head LIMIT 24 HEX)
  if(NOT head MATCHES "^89504e470d0a1a0a")
    message(FATAL_ERROR "${icon} is no PNG")
  endif()
  string(SUBSTRING "${head}" 32 16 size)
  if(NOT size STREQUAL "${want}${want}")
    message(FATAL_ERROR "${icon} is ${size} (width, height in hex), not ${want}${want}")
  endif()
endforeach()
file(READ "${PREFIX}/share/icons/hicolor/scalable/apps/vrxtool.svg" svg)
if(NOT svg MATCHES "<svg")
  message(FATAL_ERROR "the scalable icon is no SVG")
endif()
# Manual pages are installed compressed, whichever folder installs them.
file(GLOB_RECURSE plain "${PREFIX}/share/man/*.[1-9]")
if(plain)
  message(FATAL_ERROR "manual pages left uncompressed: ${plain}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
