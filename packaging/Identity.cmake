# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Who the package names as its maintainer, its homepage and where its screenshots are
# published. The project has no address of its own, so all three are the distributor's to
# give, as cache options:
#   cmake -B build -DVRX_MAINTAINER="Jane Roe <jane@example.org>" \
#     -DVRX_HOMEPAGE=https://example.org/vrxtool/ -DVRX_SCREENSHOT_BASE_URL=https://example.org/vrxtool/shots
# Unset, the package's maintainer is "VRXTool maintainers" at a local address (the reserved
# .localhost domain, which leads nowhere else), and it names no homepage and no screenshot.
#
# Included by the top-level CMakeLists.txt. Also run as a script by the package test, to make
# the files that a distributor's values give without configuring a whole build:
#   cmake -DVRX_MAINTAINER=... -DVRX_HOMEPAGE=... -DVRX_SCREENSHOT_BASE_URL=... \
#     -DVRX_IDENTITY_OUT=DIR -P packaging/Identity.cmake

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(VRX_MAINTAINER "" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\" (empty: VRXTool maintainers at a local address)")
  set(VRX_HOMEPAGE "" CACHE STRING
    "Homepage named by the package and the software-centre entry, http(s)://... (empty: none)")
  set(VRX_SCREENSHOT_BASE_URL "" CACHE STRING
    "Address under which main-window.png is published for software centres (empty: no screenshot)")
endif()

set(VRX_DEFAULT_MAINTAINER "VRXTool maintainers <maintainers@vrxtool.localhost>")

function(vrx_identity_check_url name)
  if(${name} AND NOT ${name} MATCHES "^https?://[^ \t\r\n\"<>]+$")
    message(FATAL_ERROR "${name} must be an http:// or https:// address without spaces, quotes or "
      "angle brackets; it is \"${${name}}\".")
  endif()
endfunction()

if(VRX_MAINTAINER)
  if(NOT VRX_MAINTAINER MATCHES "^[^<>\r\n]*[^ <>\r\n] <[^<>@ \r\n]+@[^<>@ \r\n]+>$")
    message(FATAL_ERROR "VRX_MAINTAINER must read \"Name <address>\", as Debian's Maintainer "
      "field; it is \"${VRX_MAINTAINER}\".")
  endif()
  set(VRX_PACKAGE_MAINTAINER "${VRX_MAINTAINER}")
else()
  set(VRX_PACKAGE_MAINTAINER "${VRX_DEFAULT_MAINTAINER}")
endif()
vrx_identity_check_url(VRX_HOMEPAGE)
vrx_identity_check_url(VRX_SCREENSHOT_BASE_URL)

# Writes the software-centre entry, the copyright file and the changelog with these values
# into outdir. A line of the templates that a value left out says nothing is dropped.
function(vrx_write_identity_files templates outdir)
  set(drop "@VRX_DROP_LINE@")
  string(REPLACE "&" "&amp;" homepage_xml "${VRX_HOMEPAGE}")
  string(REGEX REPLACE "/+$" "" shots "${VRX_SCREENSHOT_BASE_URL}")
  string(REPLACE "&" "&amp;" shots_xml "${shots}")

  if(VRX_HOMEPAGE)
    set(VRX_METAINFO_HOMEPAGE "  <url type=\"homepage\">${homepage_xml}</url>")
    set(VRX_COPYRIGHT_SOURCE "Source: ${VRX_HOMEPAGE}")
  else()
    set(VRX_METAINFO_HOMEPAGE "${drop}")
    set(VRX_COPYRIGHT_SOURCE "${drop}")
  endif()
  if(shots)
    string(CONCAT VRX_METAINFO_SCREENSHOTS
      "  <screenshots>\n"
      "    <screenshot type=\"default\">\n"
      "      <caption>The front panel with a reading of the simulated meter</caption>\n"
      "      <image type=\"source\">${shots_xml}/main-window.png</image>\n"
      "    </screenshot>\n"
      "  </screenshots>")
  else()
    set(VRX_METAINFO_SCREENSHOTS "${drop}")
  endif()

  foreach(name IN ITEMS org.orvelo.vrxtool.metainfo.xml copyright changelog)
    file(READ "${templates}/${name}" text)
    string(CONFIGURE "${text}" text @ONLY)
    string(REPLACE "${drop}\n" "" text "${text}")
    # Written only when it changed, so that what is made of it is not made again.
    file(WRITE "${outdir}/${name}.new" "${text}")
    file(COPY_FILE "${outdir}/${name}.new" "${outdir}/${name}" ONLY_IF_DIFFERENT)
    file(REMOVE "${outdir}/${name}.new")
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT VRX_IDENTITY_OUT)
    message(FATAL_ERROR "VRX_IDENTITY_OUT: the folder to write the files into")
  endif()
  get_filename_component(templates "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
  vrx_write_identity_files("${templates}" "${VRX_IDENTITY_OUT}")
endif()
