# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# The program's dynamic list: every symbol the modules leave undefined, so that the program
# exports those of them that it defines (and nothing else: a smaller symbol table to map and
# search at start-up).
#   cmake -DNM=<nm> -DOUT=<list> -DMODULES=<a.so;b.so> -P ModuleImports.cmake
set(symbols "")
foreach(module IN LISTS MODULES)
  execute_process(COMMAND "${NM}" -D --undefined-only "${module}" OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} could not list ${module}")
  endif()
  string(REGEX MATCHALL "[ \t]U [^ \t\n@]+" found "${listing}")
  foreach(entry IN LISTS found)
    string(REGEX REPLACE "^[ \t]U " "" name "${entry}")
    list(APPEND symbols "${name}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES symbols)
list(SORT symbols)
list(JOIN symbols ";\n  " body)
set(text "{\n  ${body};\n};\n")
# Rewritten only when it changes, so the program is not linked again for nothing.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
