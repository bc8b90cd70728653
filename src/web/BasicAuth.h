// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// HTTP basic authentication against one password: any user name, the password compared in
// time that does not depend on where the texts differ, so a client learns nothing from how
// fast it is refused.

#include <string>
#include <string_view>

namespace vrx::web {

// Whether an Authorization field value ("Basic <base64 of user:password>") carries `password`.
bool basicAuthAccepts(std::string_view authorization, std::string_view password);

// Equal texts, compared over the whole of both whatever they hold.
bool constantTimeEqual(std::string_view a, std::string_view b);

// Base64 (RFC 4648, with padding) decoded; false when it is not.
bool base64Decode(std::string_view text, std::string& out);

// The challenge of a 401 answer.
inline constexpr std::string_view basicChallenge = "Basic realm=\"vrx-logger\", charset=\"UTF-8\"";

}  // namespace vrx::web
