// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The version and release date shown in the About box. The number comes from the CMake
// project (VRX_VERSION), so the program, its caption and the About box can never disagree.

#include <string_view>

#ifndef VRX_VERSION
#error "VRX_VERSION must be defined by the build (the CMake project version)"
#endif

namespace vrx {

inline constexpr std::string_view versionNumber = VRX_VERSION;
inline constexpr std::string_view versionText = "Version " VRX_VERSION;
inline constexpr std::string_view dateText = "6/29/2001";

}  // namespace vrx
