// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table of contents of a compiled help file: the sitemap (.hhc) that the help compiler
// stores beside the pages. It is HTML of nested <UL> lists whose <LI> items each hold an
// <OBJECT type="text/sitemap"> with <param name="Name"> and <param name="Local">.

#include <string>
#include <string_view>
#include <vector>

namespace vrx {

struct HelpTopic {
    std::string name;   // title shown in the contents, entities decoded, bytes as in the file
    std::string local;  // page inside the help file ("setups.html#files"); empty for a heading
    int depth = 0;      // 0 for top-level topics; a topic's children follow it one level deeper
};

// Deeper lists than this are folded into the deepest level, so a hostile file cannot make
// the contents tree (or anything that walks it) arbitrarily deep.
inline constexpr int maxHelpTopicDepth = 32;

// Topics in document order. Never fails: whatever cannot be read as a topic is skipped.
// A topic's depth is at most one more than the topic before it.
std::vector<HelpTopic> parseHelpContents(std::string_view hhc);

// Decodes the character references of an attribute value (&amp; &#181; ...); numeric ones
// become UTF-8, unknown ones are kept as written.
std::string decodeHtmlEntities(std::string_view text);

}  // namespace vrx
