# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# The help file "Orvelo Help.chm", compiled from the pages in this folder with chmcmd and
# put next to the program, where it looks for it; the picture on the pages is rendered from
# the program's own drawing (vrx-logo, which also draws the desktop icons: packaging/).
# Included from src/app, so the build folder here is the program's.

find_program(VRX_CHMCMD chmcmd)
if(NOT VRX_CHMCMD)
  message(FATAL_ERROR
    "chmcmd not found: it compiles the help file. Install the Debian package fp-utils "
    "(scripts/install-deps.sh does).")
endif()

set(vrx_help_src "${PROJECT_SOURCE_DIR}/help")
set(vrx_help_stage "${CMAKE_CURRENT_BINARY_DIR}/help-project")
set(vrx_help_name "Orvelo Help.chm")
if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(vrx_help_file "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${vrx_help_name}")
else()
  set(vrx_help_file "${CMAKE_CURRENT_BINARY_DIR}/${vrx_help_name}")
endif()
set_property(GLOBAL PROPERTY VRX_HELP_FILE "${vrx_help_file}")

add_executable(vrx-logo MakeLogo.cpp Logo.cpp)
target_include_directories(vrx-logo PRIVATE ${PROJECT_SOURCE_DIR}/src)
find_package(Qt6 6.4 REQUIRED COMPONENTS Svg)
target_link_libraries(vrx-logo PRIVATE Qt6::Gui Qt6::Svg)

# vrx_draw_logo(<file.png|file.svg> <width> <height>): the picture drawn into a file at build time.
function(vrx_draw_logo file width height)
  get_filename_component(dir "${file}" DIRECTORY)
  add_custom_command(
    OUTPUT "${file}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:vrx-logo> "${file}" ${width} ${height}
    DEPENDS vrx-logo
    VERBATIM)
endfunction()

set(vrx_logo_png "${vrx_help_stage}/images/meter.png")
vrx_draw_logo("${vrx_logo_png}" 415 212)

# The window icon at its usual sizes and the About box's picture, drawn here once and built
# into the program, which loads them instead of drawing them at every start.
set(vrx_pictures_dir "${CMAKE_CURRENT_BINARY_DIR}/pictures")
set(vrx_pictures "")
foreach(side 16 32 48 64 128 256)
  set(png "${vrx_pictures_dir}/icon-${side}.png")
  vrx_draw_logo("${png}" ${side} ${side})
  list(APPEND vrx_pictures "${png}")
endforeach()
set(png "${vrx_pictures_dir}/meter.png")
vrx_draw_logo("${png}" 415 212)
list(APPEND vrx_pictures "${png}")
set_source_files_properties(${vrx_pictures} PROPERTIES GENERATED TRUE)
qt_add_resources(vrx_ui vrx_pictures PREFIX "/vrxtool" BASE "${vrx_pictures_dir}" FILES ${vrx_pictures})

set(vrx_help_pages
  "Orvelo Help.hhp" toc.hhc help.css
  index.html getting-started.html ports.html panel.html logging.html setups.html
  monitor.html alarms.html ports-dialog.html network-meters.html reconnect.html vrx-logger.html
  troubleshooting.html)
set(vrx_help_staged "")
foreach(page IN LISTS vrx_help_pages)
  add_custom_command(
    OUTPUT "${vrx_help_stage}/${page}"
    COMMAND ${CMAKE_COMMAND} -E copy "${vrx_help_src}/${page}" "${vrx_help_stage}/${page}"
    DEPENDS "${vrx_help_src}/${page}"
    VERBATIM)
  list(APPEND vrx_help_staged "${vrx_help_stage}/${page}")
endforeach()

add_custom_command(
  OUTPUT "${vrx_help_file}"
  COMMAND ${CMAKE_COMMAND}
    "-DCHMCMD=${VRX_CHMCMD}" "-DSTAGE=${vrx_help_stage}" "-DPROJECT_FILE=Orvelo Help.hhp"
    "-DCHM_NAME=${vrx_help_name}" "-DOUTPUT=${vrx_help_file}"
    -P "${vrx_help_src}/compile-help.cmake"
  DEPENDS ${vrx_help_staged} "${vrx_logo_png}" "${vrx_help_src}/compile-help.cmake"
  COMMENT "Compiling ${vrx_help_name}"
  VERBATIM)
add_custom_target(vrx_help ALL DEPENDS "${vrx_help_file}")
add_dependencies(VRXTool vrx_help)

# Installed layout: the program in bin/, the help file in share/vrxtool/ (the program also
# looks there, relative to its own folder: src/help sets that). The desktop files are
# installed by packaging/.
include(GNUInstallDirs)
install(TARGETS VRXTool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${vrx_help_file}" DESTINATION ${CMAKE_INSTALL_DATADIR}/vrxtool)
