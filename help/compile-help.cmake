# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs chmcmd on the staged help project and fails the build when it does not produce the
# help file: chmcmd reports some failures only in its output, and a missing project file
# with a zero exit code.
#   cmake -DCHMCMD=... -DSTAGE=... -DPROJECT_FILE=... -DCHM_NAME=... -DOUTPUT=... -P compile-help.cmake
set(built "${STAGE}/${CHM_NAME}")
file(REMOVE "${built}")
execute_process(
  COMMAND "${CHMCMD}" "${PROJECT_FILE}"
  WORKING_DIRECTORY "${STAGE}"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS "${built}" OR out MATCHES "Warning|Error|exception")
  file(REMOVE "${built}")
  message(FATAL_ERROR "chmcmd could not compile the help file (exit ${rc}):\n${out}")
endif()
file(COPY_FILE "${built}" "${OUTPUT}" ONLY_IF_DIFFERENT)
