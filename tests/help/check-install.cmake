# Installs the build into a scratch prefix and checks that a Linux desktop finds the program,
# its help file, its desktop entry and its icon there.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P check-install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()
foreach(f
    "bin/VRXTool"
    "share/vrxtool/Orvelo Help.chm"
    "share/applications/vrxtool.desktop"
    "share/icons/hicolor/256x256/apps/vrxtool.png")
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/vrxtool.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=VRXTool" "Icon=vrxtool")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()
file(READ "${PREFIX}/share/icons/hicolor/256x256/apps/vrxtool.png" head LIMIT 8 HEX)
if(NOT head STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "the icon is no PNG")
endif()
file(REMOVE_RECURSE "${PREFIX}")
