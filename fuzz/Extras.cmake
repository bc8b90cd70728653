# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# What a target needs beyond vrx_core (also used by the replay tests).
function(vrx_fuzz_extras target name)
  if(name STREQUAL "logger_config")
    # The logger's reading of its command line and file is Qt (QCommandLineParser, QSettings).
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/logger/CommandLine.cpp)
    target_link_libraries(${target} PRIVATE Qt6::Core)
  elseif(name STREQUAL "alarm_settings")
    # The alarm settings are stored with QSettings (the store is in vrx_ui otherwise).
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/alarms/AlarmSettingsStore.cpp)
    target_link_libraries(${target} PRIVATE Qt6::Core)
  elseif(name STREQUAL "settings_readback")
    target_link_libraries(${target} PRIVATE Qt6::Core)
  endif()
endfunction()
