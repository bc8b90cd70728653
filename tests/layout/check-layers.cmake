# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that dependencies point down only, and that the logic library stays free of Qt.
#   cmake -DSRC=<repo>/src -DCOMPILE_COMMANDS=<build>/compile_commands.json -P check-layers.cmake
#
# Floors, lowest first. A file may include headers of its own folder and of lower floors only;
# folders on one floor do not include each other.
#   0 base                      the ground floor: plain C++, shared by everything
#   1 link display              the meter link; the readout and the samples
#   2 channel                   one meter: its state, link, tick and loan to the editor
#   3 logging setups help       subscribers and windows built on a channel
#     monitor alarms web
#   4 app logger                the programs: start-up and wiring
# vrx_core (every source compiled into it, and every project header those reach) includes no
# Qt header.

cmake_minimum_required(VERSION 3.25)

set(floor_base 0)
set(floor_link 1)
set(floor_display 1)
set(floor_channel 2)
set(floor_logging 3)
set(floor_setups 3)
set(floor_help 3)
set(floor_monitor 3)
set(floor_alarms 3)
set(floor_web 3)
set(floor_app 4)
set(floor_logger 4)

set(faults "")

file(GLOB_RECURSE sources RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
foreach(rel IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${rel}")
  if(NOT DEFINED floor_${folder})
    list(APPEND faults "${rel}: folder '${folder}' has no floor in check-layers.cmake")
    continue()
  endif()
  file(STRINGS "${SRC}/${rel}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+" target "${header}")
    if(target STREQUAL folder OR NOT header MATCHES "/")
      continue()
    endif()
    if(NOT DEFINED floor_${target})
      continue()  # not one of ours (a system or generated header)
    endif()
    if(NOT floor_${target} LESS floor_${folder})
      list(APPEND faults "${rel} includes ${header}: ${target}/ is not below ${folder}/")
    endif()
  endforeach()
endforeach()

# vrx_core: the sources its compile commands name, and the project headers they reach.
file(READ "${COMPILE_COMMANDS}" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(pending "")
foreach(i RANGE ${last})
  string(JSON command GET "${commands}" ${i} command)
  if(NOT command MATCHES "/vrx_core\\.dir/")
    continue()
  endif()
  string(JSON file GET "${commands}" ${i} file)
  file(RELATIVE_PATH rel "${SRC}" "${file}")
  if(NOT rel MATCHES "^\\.\\.")
    list(APPEND pending "${rel}")
  endif()
endforeach()
if(NOT pending)
  list(APPEND faults "no vrx_core source found in ${COMPILE_COMMANDS}")
endif()
set(seen "")
while(pending)
  list(POP_FRONT pending rel)
  if(rel IN_LIST seen OR NOT EXISTS "${SRC}/${rel}")
    continue()
  endif()
  list(APPEND seen "${rel}")
  file(STRINGS "${SRC}/${rel}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]*|qt[^>]*|q[a-z]+\\.h)>")
      list(APPEND faults "${rel} (in vrx_core) includes the Qt header <${CMAKE_MATCH_1}>")
    elseif(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      list(APPEND pending "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endwhile()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "layering broken:\n  ${text}")
endif()
list(LENGTH seen checked)
message(STATUS "layers hold; vrx_core reaches ${checked} project files, none of them includes Qt")
