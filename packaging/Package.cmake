# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of VRXTool: everything `cmake --install` installs, under /usr.
#   cmake --build build --target package     (or scripts/package.sh)
# gives build/vrxtool_<version>_<arch>.deb. Its Depends come from dpkg-shlibdeps, so they
# name the libraries the programs really link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vrxtool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Orvelo)
set(CPACK_PACKAGE_CONTACT "${VRX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "front panel, data logging and setups for the VRX RF power meter")
set(CPACK_PACKAGE_DESCRIPTION [=[
VRXTool works beside the Model 4689 RF digital power meter on a serial port
(COM1 to COM4, or a USB serial adapter) or on the network through a
serial-over-TCP proxy such as ser2net, and reconnects by itself after a lost
cable or connection. It mirrors the meter's front panel: forward and
reflected power in W with automatic ranging or in dBm, match efficiency, rho,
VSWR and return loss. It logs the readings to a CSV file at one record a
second to one an hour, and edits the meter's 20 sensor setups (fetch, send,
lock with a password, save to and read from setup files).

The Monitor charts up to seven days of readings with their statistics, reads
logs back and exports charts and data. Alarms on VSWR, return loss, power or
a lost meter or sensor mark the readout, ring, write an event file and can
run a program.

The package also holds vrx-logger, which logs one or many meters without a
window (as a systemd service if wanted) to files, to standard output and to
an MQTT broker, with Home Assistant discovery; and vrx-sim, a simulated meter
on a pseudo-terminal, to try VRXTool without the instrument.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# vrx-logger's dashboard serves the system's chart library from its installed path.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libjs-dygraphs")
# The panel is laid out for Liberation Sans; without it DejaVu Sans stands in, wider.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation)
if(VRX_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VRX_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
