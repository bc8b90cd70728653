// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Which settings files count as damaged: the check behind "ignored with one message".
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "base/IniText.h"

namespace vrx {
namespace {

struct IniCase {
    const char* name;
    std::string text;
    bool whole;
};

class IniTextTest : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniTextTest, TellsSettingsTextFromDamage) { EXPECT_EQ(isWholeIniText(GetParam().text), GetParam().whole); }

INSTANTIATE_TEST_SUITE_P(
    Files, IniTextTest,
    ::testing::Values(
        IniCase{"empty", "", true},
        // As QSettings writes it: groups, escaped bytes, percent-encoded keys, UTF-8 text.
        IniCase{"as_qt_writes_it",
                "[Comm]\nLastPort=2\nOpenLastPortAtStart=true\n\n[Setups]\n"
                "EditorGeometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3\\0\\0)\nFolder=/home/b\xc3\xa9la/setups\n"
                "%U00e9t%U00e9=1\n",
                true},
        IniCase{"comments_blanks_and_crlf", "; kept\r\n# also\r\n  \r\n[Display]\r\nFwdUnit = 2\r\n", true},
        IniCase{"four_byte_utf8", "[Logging]\nFolder=/data/\xf0\x9f\x93\x88\n", true},
        IniCase{"nul_byte", std::string("[Display]\nFwdUnit=2\0\n", 20), false},
        IniCase{"latin1_byte", "[Logging]\nFolder=/home/b\xe9la\n", false},
        IniCase{"utf8_cut_short", "[Logging]\nFolder=/x\xe2\x82", false},
        IniCase{"overlong_utf8", "[Logging]\nFolder=\xc0\xaf\n", false},
        IniCase{"surrogate_in_utf8", "[Logging]\nFolder=\xed\xa0\x80\n", false},
        IniCase{"last_code_point", "[Logging]\nFolder=\xf4\x8f\xbf\xbf\n", true},
        IniCase{"beyond_the_last_code_point", "[Logging]\nFolder=\xf4\x90\x80\x80\n", false},
        IniCase{"five_byte_form", "[Logging]\nFolder=\xf8\x88\x80\x80\x80\n", false},
        IniCase{"group_not_closed", "[Display\nFwdUnit=2\n", false}, IniCase{"empty_group", "[]\nFwdUnit=2\n", false},
        IniCase{"line_without_equals", "[Display]\nFwdUnit 2\n", false},
        IniCase{"value_without_key", "[Display]\n = 2\n", false},
        IniCase{"binary_noise", "\x89PNG\r\n\x1a\n\x01\x02", false}),
    [](const auto& param) { return std::string(param.param.name); });

// The line and reason that a refusal names, never quoting a byte of the file.
TEST(IniFault, NamesTheLineAndWhy) {
    struct Case {
        std::string text;
        std::size_t line;
        const char* reason;
    };
    const Case cases[] = {
        {std::string("meter=a\0b\n", 10), 1, "the control byte 0x00"},
        {"interval=5\n\n[meters]\na=/dev/tty\x01S0\n", 4, "the control byte 0x01"},
        {"csv=/tmp\nx=\x1b[31mred\n", 2, "the control byte 0x1B"},
        {"csv=/tmp\r\nx=a\rb\n", 2, "the control byte 0x0D"},
        {"interval=5\ncsv=/home/b\xe9la\n", 2, "not UTF-8"},
        {"interval=5\n[meters\n", 2, "not closed"},
        {"\x7f"
         "ELF\x02\x01",
         1, "the control byte 0x02"},
        {"interval 5\n", 1, "no key=value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::optional<IniFault> fault = firstIniFault(c.text);
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->line, c.line);
        EXPECT_NE(fault->reason.find(c.reason), std::string::npos) << fault->reason;
        for (const char ch : fault->reason) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << fault->reason;
    }
    EXPECT_FALSE(firstIniFault("a=1\r\n\tb = 2\n"));
    // As QSettings writes a value holding DEL and another control byte: the program's own
    // file, which must not be taken for a damaged one.
    EXPECT_FALSE(
        firstIniFault("[General]\nFolder=/tmp/a\x7f"
                      "b\\x2c\n"));
}

TEST(VisibleText, ShowsControlBytesAsEscapes) {
    EXPECT_EQ(visibleText("/tmp/a\x1b[2Jb\n\x7f"), "/tmp/a\\x1B[2Jb\\x0A\\x7F");
    EXPECT_EQ(visibleText("/home/b\xc3\xa9la"), "/home/b\xc3\xa9la");
}

TEST(IniRepeatedKey, FoundInTheGroupAcrossItsPartsAndNowhereElse) {
    const std::pair<std::string, std::string> cases[] = {
        {"[meters]\na=/dev/ttyUSB0\nb=/dev/ttyUSB1\n", ""},
        {"[meters]\na=/dev/ttyUSB0\na=/dev/ttyUSB1\n", "a"},
        {"[meters]\r\nm1 = x\r\n[other]\r\nm1=y\r\n[meters]\r\n  m1=z\r\n", "m1"},
        {"interval=5\ninterval=6\n[meters]\na=x\n", ""},  // another group's repeat is not this one's
        {"[meters]\n; a=x\na=y\n", ""},
        {"[meters]\nA=x\na=y\n", ""},  // keys are case-sensitive, as Qt reads them here
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(firstRepeatedIniKey(text, "meters"), want) << text;
}

}  // namespace
}  // namespace vrx
