// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "setups/SetupLine.h"

#include "SetupTestPrint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <random>
#include <stdexcept>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace vrx {
namespace {

// Pins down the text form of a setup record by sending records through encodeSetupLine, putting a
// line number in front with numberedSetupLine, and reading the result with decodeSetupLine.
// Decoding ends in one of three ways, and the tests treat them apart: decoded with a record,
// failed with a field and its text, or ignored for an over-long line. The quoting, number and
// message helpers are also tested directly, so a broken round trip can be traced to one of them.
// Fixed examples come first, and two seeded random tests then cover mixtures nobody listed. The
// German locale fixture changes process-wide state and has to put it back for the tests that
// follow.
TSetupRecord exampleRecord() {
    TSetupRecord r;
    r.name = "TX1";
    r.protect = true;
    r.cableLoss = 0.5;
    r.attenuatorLoss = 20;
    r.connectorLoss = 0.1;
    r.couplerOffset = 0;
    r.freqRange = "2-30";
    r.sensorType = "S1";
    r.elementTypes = "E1";
    r.fwdScale = 100;
    r.comments = "mast";
    r.password = "";
    return r;
}

// Changes only the name, so a comparison with the decoded record also shows that an awkward name
// did not disturb the fields after it.
TSetupRecord withName(const std::string& name) {
    TSetupRecord r = exampleRecord();
    r.name = name;
    return r;
}

// The encoder writes twelve fields without a number, while the decoder expects the number as the
// first field. That is why "3," is put in front before reading back.
TEST(SetupLine, WorkedExampleBothWays) {
    const std::string line = R"("TX1",Y,0.5,20,0.1,0,"2-30","S1","E1",100,"mast","")";
    EXPECT_EQ(encodeSetupLine(exampleRecord()), line);
    EXPECT_EQ(numberedSetupLine(3, encodeSetupLine(exampleRecord())), "3," + line);

    const auto decoded = decodeSetupLine("3," + line);
    ASSERT_TRUE(decoded.decoded());
    EXPECT_EQ(decoded.record, exampleRecord());
}

TEST(SetupLine, NumberedLineHasNoLeadingZeros) {
    EXPECT_EQ(numberedSetupLine(20, "x"), "20,x");
    EXPECT_EQ(numberedSetupLine(1, ""), "1,");
}

// Twelve fields need eleven separators. A field without a value writes nothing at all, not even a
// pair of quotes, which keeps it distinct from an empty text.
TEST(SetupLine, RecordWithoutValuesIsElevenCommas) {
    EXPECT_EQ(encodeSetupLine(TSetupRecord{}), ",,,,,,,,,,,");
    // Read back, the numbers hold no value again; the texts are empty and protect is off,
    // which the grid shows as it showed the empty cells.
    const auto decoded = decodeSetupLine("1," + encodeSetupLine(TSetupRecord{}));
    ASSERT_TRUE(decoded.decoded());
    TSetupRecord expected;
    expected.name = expected.freqRange = expected.sensorType = expected.elementTypes = expected.comments =
        expected.password = "";
    // The decoder gives protect a definite off, so the default record, where it has no value,
    // would not compare equal here.
    expected.protect = false;
    EXPECT_EQ(decoded.record, expected);
}

// Every line the editor writes reads back: an empty number field holds no value, where the
// line reaches it. A line cut short, or a quoted text where a number belongs, is no number.
TEST(SetupLine, EmptyNumberFieldsHoldNoValue) {
    // Cable loss is the first number of a line and forward scale the last, so checking these two
    // covers both ends of the numeric fields.
    struct Case {
        const char* what;
        std::string line;
        std::optional<double> cableLoss;
        std::optional<double> fwdScale;
    } const decoded[] = {
        {"empty cable loss", R"(1,"a",N,,0,0,0,"","","",1,"","")", std::nullopt, 1.0},
        {"blanks only", R"(1,"a",N,  ,0,0,0,"","","",  ,"","")", std::nullopt, std::nullopt},
        {"empty forward scale", R"(1,"a",N,2,0,0,0,"","","",,"","")", 2.0, std::nullopt},
        {"every number empty, the last fields missing", R"(1,"a",N,,,,,"","","",)", std::nullopt, std::nullopt},
    };
    for (const auto& c : decoded) {
        const auto r = decodeSetupLine(c.line);
        ASSERT_TRUE(r.decoded()) << c.what;
        EXPECT_EQ(r.record.cableLoss, c.cableLoss) << c.what;
        EXPECT_EQ(r.record.fwdScale, c.fwdScale) << c.what;
        EXPECT_EQ(r.record.name, "a") << c.what;
    }
    // The first line here and the last one of the decoded cases differ at the end. A comma after
    // the element types opens an empty forward scale field, which holds no value. Without that
    // comma the field is never reached, and the same emptiness becomes an error.
    struct Failing {
        const char* what;
        std::string line;
        SetupConversionError error;
    } const failing[] = {
        {"line ends before the forward scale", R"(1,"a",N,0,0,0,0,"","","")", {fieldFwdScale, ""}},
        {"an empty line of a file", "1,", {fieldCableLoss, ""}},
        {"a quoted empty text", R"(1,"a",N,"",0,0,0,"","","",1,"","")", {fieldCableLoss, ""}},
        {"a CR ends the line first", "1,\"a\",N,0,0\r,,,\"\",\"\",\"\",1,\"\",\"\"", {fieldConnectorLoss, ""}},
    };
    for (const auto& c : failing) {
        const auto r = decodeSetupLine(c.line);
        ASSERT_TRUE(r.failed()) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
}

// Records with any fields left empty: the line written reads back to a record that shows
// the same (an empty text is the empty text, protect without a value is off) and writes the
// same line again from then on.
TEST(SetupLine, LinesWithEmptyFieldsReadBack) {
    TSetupRecord holes = exampleRecord();
    holes.cableLoss.reset();
    holes.fwdScale.reset();
    holes.comments.reset();
    TSetupRecord numbersOnly;
    numbersOnly.connectorLoss = 1.5;
    numbersOnly.fwdScale = 250;
    TSetupRecord textsOnly;
    textsOnly.name = "only";
    textsOnly.password = "pw";
    // The four records cover nothing set, gaps among values, only numbers set and only texts set.
    for (const TSetupRecord& r : {TSetupRecord{}, holes, numbersOnly, textsOnly}) {
        const std::string line = encodeSetupLine(r);
        const auto back = decodeSetupLine(numberedSetupLine(5, line));
        ASSERT_TRUE(back.decoded()) << line;
        TSetupRecord shown = r;
        // Builds what the decoder is expected to return: a missing text comes back as a present
        // but empty one, while a missing number stays missing and is left alone here.
        for (auto* t :
             {&shown.name, &shown.freqRange, &shown.sensorType, &shown.elementTypes, &shown.comments, &shown.password})
            if (!*t) *t = "";
        if (!shown.protect) shown.protect = false;
        EXPECT_EQ(back.record, shown) << line;
        // The second line may differ from the first. A record without values is first written as
        // eleven commas, but after reading back its texts are written as "" and protect as N. The
        // check therefore compares the records, not the two lines.
        const std::string again = encodeSetupLine(back.record);
        EXPECT_EQ(decodeSetupLine(numberedSetupLine(5, again)).record, back.record) << again;
    }
}

// The missing name leaves nothing before the first comma and the missing password nothing after
// the last, so the line starts and ends with a comma. Protect is set to false here, which is a
// value and is written as N, unlike a protect that was never set.
TEST(SetupLine, EmptyFieldsAmongValuesKeepTheirCommas) {
    TSetupRecord r = exampleRecord();
    r.name.reset();
    r.protect = false;
    r.connectorLoss.reset();
    r.password.reset();
    EXPECT_EQ(encodeSetupLine(r), R"(,N,0.5,20,,0,"2-30","S1","E1",100,"mast",)");
}

TEST(SetupLine, NamesWithCommasAndQuotesComeBack) {
    struct Case {
        std::string name;
        std::string field;
    } cases[] = {{"a,b", R"("a,b")"}, {R"(a"b)", R"("a""b")"}, {R"(",")", R"(""",""")"}, {"", R"("")"}};
    for (const auto& c : cases) {
        const std::string line = encodeSetupLine(withName(c.name));
        // The comma is part of the comparison, so the test also proves that the field ends exactly
        // there. For a"b the line has to start with "a""b", and a longer field with the same
        // beginning would not pass.
        EXPECT_EQ(line.substr(0, c.field.size() + 1), c.field + ",") << c.name;
        const auto decoded = decodeSetupLine(numberedSetupLine(7, line));
        ASSERT_TRUE(decoded.decoded()) << line;
        EXPECT_EQ(decoded.record, withName(c.name)) << line;
    }
}

// The two limits differ. A text without a quote is written in full, here 70 characters plus two
// quotes, and is cut only on reading. A text with a quote is already cut on writing: 34 letters
// and a doubled quote make 36, which leaves room for 20 of the 35 b's before 56 is reached.
TEST(SetupLine, LongTextWithQuoteIsCutWhenWritten) {
    const std::string withQuote = std::string(34, 'a') + '"' + std::string(35, 'b');  // 70
    const std::string plain(70, 'p');
    TSetupRecord r = exampleRecord();
    r.comments = withQuote;
    r.name = plain;
    const std::string line = encodeSetupLine(r);
    EXPECT_EQ(line.substr(0, 72), '"' + plain + '"');
    const auto quoted = quoteField(withQuote);
    // The two enclosing quotes are taken off before comparing. The bound is 57 and not 56 because
    // a doubled quote that starts at 55 is still written whole.
    EXPECT_LE(quoted.size() - 2, 57u);
    EXPECT_NE(line.find(quoted), std::string::npos);
    // Read back, both come as far as the decoder's cut at 57.
    const auto decoded = decodeSetupLine("1," + line);
    ASSERT_TRUE(decoded.decoded());
    EXPECT_EQ(decoded.record.name, plain.substr(0, 57));
    EXPECT_EQ(decoded.record.comments, std::string(34, 'a') + '"' + std::string(20, 'b'));
}

TEST(SetupLine, QuoteField) {
    const std::string long70(70, 'a');
    // The doubled quote brings the 30 b's to 32 written characters, so 24 of the 39 c's fit before
    // the limit of 56.
    std::string long70q = std::string(30, 'b') + '"' + std::string(39, 'c');
    struct Case {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"", R"("")"},
        {"a,b", R"("a,b")"},
        {R"(say "hi")", R"("say ""hi""")"},
        {long70, '"' + long70 + '"'},  // no quote: no limit
        // With a quote: characters are taken while fewer than 56 are written.
        {long70q, '"' + std::string(30, 'b') + "\"\"" + std::string(24, 'c') + '"'},
        // A doubled quote arriving at 55 is added whole: 57 between the quotes.
        {std::string(55, 'x') + "\"yyyy", '"' + std::string(55, 'x') + "\"\"\""},
        {std::string(56, 'x') + "\"", '"' + std::string(56, 'x') + '"'},
    };
    for (const auto& c : cases) EXPECT_EQ(quoteField(c.text), c.quoted) << c.text;
}

// The input is the field's content with the enclosing quotes already removed. The cut at 57
// applies here even without a quote in the text, unlike in quoteField.
TEST(SetupLine, UnquoteField) {
    struct Case {
        std::string raw;
        std::string text;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {R"(a""b)", R"(a"b)"},
        {R"(a"b)", "ab"},  // a lone quote before a character disappears
        {R"(ab")", "ab"},  // a quote at the end is dropped
        {R"("""")", R"("")"},
        {std::string(60, 'z'), std::string(57, 'z')},
    };
    for (const auto& c : cases) EXPECT_EQ(unquoteField(c.raw), c.text) << c.raw;
}

// One line and the two texts expected from it. Name and comments are the second and the
// second-to-last field, so a splitter that loses its place early usually shows up in the comments.
struct DecodeCase {
    const char* what;
    std::string line;
    std::string name;  // expected name (when decoded)
    std::string comments;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of DecodeCase. Without it a failing case would be reported as a dump of the object's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

// Needs no state of its own and exists to bind the parameter type to the test below.
class SetupLineDecodesTexts : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SetupLineDecodesTexts, NameAndComments) {
    const auto& c = GetParam();
    const auto decoded = decodeSetupLine(c.line);
    ASSERT_TRUE(decoded.decoded()) << c.what;
    EXPECT_EQ(decoded.record.name, c.name) << c.what;
    EXPECT_EQ(decoded.record.comments, c.comments) << c.what;
}

// The lines keep valid numbers in the numeric fields, because a failed conversion would hide how
// the texts were split. In the case with the CR the rest of the line is lost with it, so the
// comment ends at "c" and the password counts as a missing field.
INSTANTIATE_TEST_SUITE_P(
    Splitter, SetupLineDecodesTexts,
    ::testing::Values(
        DecodeCase{"comma inside quotes", R"(1,"a,b",N,0,0,0,0,"","","",1,"c,d","")", "a,b", "c,d"},
        DecodeCase{"doubled quote", R"(1,"say ""hi""",N,0,0,0,0,"","","",1,"","")", R"(say "hi")", ""},
        DecodeCase{"blanks before a quote skipped, inside kept", R"(1,   " a b ",N,0,0,0,0,"","","",1,"","")", " a b ",
                   ""},
        DecodeCase{"blanks before an unquoted text skipped, inside kept", R"(1,  a b,N,0,0,0,0,"","","",1,  c,"")",
                   "a b", "c"},
        DecodeCase{"trailing blanks of an unquoted text kept", R"(1,ab  ,N,0,0,0,0,"","","",1,x y ,"")", "ab  ",
                   "x y "},
        DecodeCase{"text after the closing quote dropped", R"(1,"TX"junk,N,0,0,0,0,"","","",1,"c"more,"")", "TX", "c"},
        DecodeCase{"quote inside an unquoted field", R"(1,a"b,N,0,0,0,0,"","","",1,"","")", "ab", ""},
        DecodeCase{"60 characters cut to 57", "1,\"" + std::string(60, 'n') + "\",N,0,0,0,0,\"\",\"\",\"\",1,\"\",\"\"",
                   std::string(57, 'n'), ""},
        DecodeCase{"missing text fields at the end are empty", R"(1,"a",N,0,0,0,0,"","","",1)", "a", ""},
        DecodeCase{"a fourteenth field is ignored", R"(1,"a",N,0,0,0,0,"","","",1,"c","p","extra",9)", "a", "c"},
        DecodeCase{"CR ends the line", "1,\"a\",N,0,0,0,0,\"\",\"\",\"\",1,\"c\r\",\"p\"", "a", "c"},
        DecodeCase{"bytes above 127 pass unchanged", "1,\"\xB5W\xFF\",N,0,0,0,0,\"\",\"\",\"\",1,\"\xE9\",\"\"",
                   "\xB5W\xFF", "\xE9"}));

// Leading blanks are skipped and text after the Y does no harm, so " Y" and "Yes" both switch
// protect on. Everything else tried here, including an empty field, reads as off and is no
// conversion error.
TEST(SetupLine, ProtectNeedsACapitalY) {
    struct Case {
        const char* field;
        bool set;
    } cases[] = {{"Y", true},  {"Yes", true}, {"\"Y\"", true}, {"y", false},
                 {"N", false}, {"", false},   {" Y", true},    {"x", false}};
    for (const auto& c : cases) {
        // The name is an empty quoted text and the five numbers are 0, so the only thing that
        // varies between the cases is the protect field.
        const auto decoded = decodeSetupLine(std::string("1,\"\",") + c.field + ",0,0,0,0,,,,0,,");
        ASSERT_TRUE(decoded.decoded()) << c.field;
        EXPECT_EQ(decoded.record.protect, c.set) << c.field;
    }
}

TEST(SetupLine, LengthLimitOfNumberedLine) {
    // Pad the comment so the whole numbered line has the wanted length.
    auto lineOfLength = [](std::size_t length) {
        const std::string head = R"(1,"a",N,0,0,0,0,"","","",1,")";
        const std::string tail = R"(","")";
        // Head and tail have 28 and 4 characters, so a length of 255 gets 223 c's. The length must
        // be at least 32, because the unsigned subtraction would wrap below that.
        return head + std::string(length - head.size() - tail.size(), 'c') + tail;
    };
    const auto at255 = decodeSetupLine(lineOfLength(255));
    ASSERT_EQ(lineOfLength(255).size(), 255u);
    // The comment of 223 characters is far beyond the text cut at 57, yet the line decodes. The
    // limit counts the raw line, including its number and the comma after it.
    EXPECT_TRUE(at255.decoded());
    EXPECT_TRUE(decodeSetupLine(lineOfLength(256)).ignored());
}

// The error carries the field's text as it was split, trailing blank included, because that text
// ends up in the message to the user. A field the line never reaches is reported with an empty
// text.
TEST(SetupLine, ConversionErrorsNameTheFieldAndItsText) {
    struct Case {
        const char* what;
        std::string line;
        SetupConversionError error;
    } cases[] = {
        {"letters", R"(1,"a",N,0,abc,0,0,"","","",1,"","")", {fieldAttenuatorLoss, "abc"}},
        // "1,5" splits in two and shifts the texts one field right onto the forward scale.
        {"comma as decimal point", R"(1,"a",N,0,0,0,1,5,"","","",1,"","")", {fieldFwdScale, ""}},
        {"trailing blank", R"(1,"a",N,0,0,0,0 ,"","","",1,"","")", {fieldCouplerOffset, "0 "}},
        {"forward scale", R"(1,"a",N,0,0,0,0,"","","",x1,"","")", {fieldFwdScale, "x1"}},
        {"overflow", R"(1,"a",N,1e400,0,0,0,"","","",1,"","")", {fieldCableLoss, "1e400"}},
        {"unclosed quote takes the rest", R"(1,"a,N,0,0,0,0,"","","",1,"","")", {fieldCableLoss, ""}},
        {"line cut short", R"(1,"a",N,0,0)", {fieldConnectorLoss, ""}},
        {"inf", R"(1,"a",N,inf,0,0,0,"","","",1,"","")", {fieldCableLoss, "inf"}},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeSetupLine(c.line);
        ASSERT_TRUE(decoded.failed()) << c.what;
        EXPECT_EQ(decoded.error, c.error) << c.what;
        // A failed line hands back an untouched record, even when fields before the bad one were
        // already readable. A caller cannot pick up half a setup by mistake.
        EXPECT_EQ(decoded.record, TSetupRecord{}) << c.what;
    }
}

// A control character in a text would travel to the meter inside a command (a CR would end
// it early): a line holding one fails as a bad number does, naming the field; the
// password's text is never named.
TEST(SetupLine, ControlCharactersInTextsAreConversionErrors) {
    struct Case {
        const char* what;
        std::string line;
        SetupConversionError error;
    } const cases[] = {
        {"tab in the name", "1,\"T\tX\",N,0,0,0,0,\"\",\"\",\"\",1,\"\",\"\"", {fieldName, "T\tX"}},
        {"escape in an unquoted comment", "1,\"a\",N,0,0,0,0,\"\",\"\",\"\",1,x\x1By,\"\"", {fieldComments, "x\x1By"}},
        {"delete in the frequency range",
         "1,\"a\",N,0,0,0,0,\"2\x7F\",\"\",\"\",1,\"\",\"\"",
         {fieldFreqRange, "2\x7F"}},
        {"NUL in the element types",
         std::string("1,\"a\",N,0,0,0,0,\"\",\"\",\"E\0\",1,\"\",\"\"", 30),
         {fieldElementTypes, std::string("E\0", 2)}},
        {"LF in the sensor type", "1,\"a\",N,0,0,0,0,\"\",\"S\n\",\"\",1,\"\",\"\"", {fieldSensorType, "S\n"}},
        {"a password is not named", "1,\"a\",N,0,0,0,0,\"\",\"\",\"\",1,\"\",\"se\x01cret\"", {fieldPassword, ""}},
        // Fields are taken in line order: the first failing one is named.
        {"the earlier field wins", "1,\"\x02\",N,x,0,0,0,\"\",\"\",\"\",1,\"\",\"\"", {fieldName, "\x02"}},
        {"a bad number before a control character",
         "1,\"a\",N,x,0,0,0,\"\x02\",\"\",\"\",1,\"\",\"\"",
         {fieldCableLoss, "x"}},
    };
    for (const auto& c : cases) {
        const auto r = decodeSetupLine(c.line);
        ASSERT_TRUE(r.failed()) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
        // The same rule as for bad numbers: the name or the numbers read before the control
        // character must not show up in the record.
        EXPECT_EQ(r.record, TSetupRecord{}) << c.what;
    }
    // Space, and every byte from 128 on, pass as they are.
    const auto ok = decodeSetupLine("1,\" \x80\x9F\xA0\xFF\",N,0,0,0,0,\"\",\"\",\"\",1,\"\",\"\"");
    ASSERT_TRUE(ok.decoded());
    EXPECT_EQ(ok.record.name, " \x80\x9F\xA0\xFF");
}

// The parser has to take the whole text or refuse it, so blanks at either end are errors. Too
// large and too small are treated differently: 1e400 is refused, while 1e-400 is accepted as zero.
TEST(SetupLine, NumberForms) {
    struct Case {
        const char* text;
        double value;
    } accepted[] = {{"0", 0},
                    {"12.5", 12.5},
                    {"-0.25", -0.25},
                    {"+3", 3},
                    {"1E-3", 0.001},
                    {"1e+15", 1e15},
                    {".5", 0.5},
                    {"5.", 5},
                    {"007", 7},
                    {"2.5e2", 250},
                    // Below the smallest double: the nearest double, zero.
                    {"1e-400", 0},
                    {"-1e-400", 0},
                    {"0.0001e-99999999999999999999", 0}};
    for (const auto& c : accepted) {
        // Starting from -1 shows that the parser really stores a result, since several of the
        // expected values are 0.
        double v = -1;
        EXPECT_TRUE(parseSetupNumber(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    for (const char* bad : {"",
                            " 1",
                            "1 ",
                            "+",
                            "-",
                            ".",
                            "1e",
                            "1e+",
                            "e5",
                            "1,5",
                            "1.2.3",
                            "0x10",
                            "nan",
                            "inf",
                            "--1",
                            "+-1",
                            "1e400",
                            "-1e400",
                            "1e99999999999999999999",
                            "1_0"}) {
        // The 42 has to survive, because a refused text must leave the caller's variable as it
        // was.
        double v = 42;
        EXPECT_FALSE(parseSetupNumber(bad, v)) << bad;
        EXPECT_EQ(v, 42) << bad;
    }
}

// The layout matches printf's %.15g for ordinary values: 0.0001 stays plain and 0.00001 becomes
// 1e-05, while 1e15 would need 16 digits and gets an exponent. Negative zero is an exception and
// loses its sign.
TEST(SetupLine, NumbersAreWrittenShortAndPlain) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},
        {20, "20"},
        {0, "0"},
        {-0.0, "0"},
        {-0.25, "-0.25"},
        {1.234, "1.234"},
        {0.1 + 0.2, "0.3"},  // rounded to 15 significant digits
        {1.0 / 3.0, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {2500, "2500"},
        {0.00001, "1e-05"},  // from here down an exponent
        {0.0001, "0.0001"},
        {1e15, "1e+15"},  // from here up an exponent
        {1e300, "1e+300"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatSetupNumber(c.value), c.text) << c.value;
    // Rounded to 15 digits the largest doubles would exceed the range and could not be read
    // back: they are written as the largest 15-digit number below it.
    constexpr double largest = std::numeric_limits<double>::max();
    // The third value is slightly below the largest double but would still round up to
    // 1.79769313486232e+308, which is out of range. It shows that the check has to look at the
    // rounded number and not only at the maximum itself.
    for (double v : {largest, -largest, 1.7976931348623155e308}) {
        const std::string text = formatSetupNumber(v);
        EXPECT_EQ(text, v > 0 ? "1.79769313486231e+308" : "-1.79769313486231e+308") << v;
        double back = 0;
        EXPECT_TRUE(parseSetupNumber(text, back)) << text;
    }
    // Already a 15-digit number, so it has to pass without being lowered a step further.
    EXPECT_EQ(formatSetupNumber(1.79769313486231e308), "1.79769313486231e+308");
    // Infinity and NaN have no form the parser accepts, so they give an empty text, which in a
    // line stands for a number without a value.
    EXPECT_EQ(formatSetupNumber(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(formatSetupNumber(std::numeric_limits<double>::quiet_NaN()), "");
}

// Installs a German locale (decimal comma) for the C library and iostreams. When the system
// has none, one is built with localedef into a temporary folder, if localedef is there.
// The C library keeps copies of LOCPATH that it never frees; the leak checker is told so.
#ifdef __SANITIZE_ADDRESS__
#define VRX_LOCALE_ALLOCATIONS_KEPT __lsan::ScopedDisabler keptByTheCLibrary
#else
#define VRX_LOCALE_ALLOCATIONS_KEPT
#endif

// Returns true with the C library already switched to German. The name is tried as installed
// first, because building a locale is slow and needs a shell and localedef.
bool selectGermanLocale() {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return true;
    const std::string dir = ::testing::TempDir() + "vrx-setuplogic-locale";
    // The single quotes keep a temporary path with blanks together as one argument. Output is
    // discarded, so only the exit status tells whether the build worked.
    const std::string cmd =
        "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    ::setenv("LOCPATH", dir.c_str(), 1);
    // This second attempt has to come after LOCPATH is set, since that variable tells the C
    // library where the built locale lies. The variable stays set for the rest of the process.
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

// Runs a test under a decimal-comma locale and restores the previous one afterwards. Both the C
// library and the C++ global locale are switched, because number code can depend on either.
class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // Under the address sanitizer this declares an object that works until the end of the
        // function, so it has to stand before the first locale call. In other builds it leaves an
        // empty statement.
        VRX_LOCALE_ALLOCATIONS_KEPT;
        // The name is copied into a string at once, because a later setlocale call may overwrite
        // the buffer it returned.
        oldC_ = std::setlocale(LC_ALL, nullptr);
        if (!selectGermanLocale()) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
        try {
            // std::locale throws runtime_error for a name it cannot load. By then the C library
            // has already been switched, so the handler puts it back before skipping.
            oldGlobal_ = std::locale::global(std::locale("de_DE.UTF-8"));
        } catch (const std::runtime_error&) {
            std::setlocale(LC_ALL, oldC_.c_str());
            GTEST_SKIP() << "no de_DE.UTF-8 std::locale here";
        }
        // Proof that the locale bites: the C library now writes a decimal comma.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        ASSERT_STREQ(buf, "1,5");
    }
    // GoogleTest calls this after a skipped or failed SetUp as well, so it has to work whichever
    // step SetUp reached.
    void TearDown() override {
        VRX_LOCALE_ALLOCATIONS_KEPT;
        std::locale::global(oldGlobal_);
        // The order matters: std::locale::global also sets the C locale when the given locale has
        // a name. Restoring the C library last makes sure its own earlier setting is the one that
        // remains.
        std::setlocale(LC_ALL, oldC_.c_str());
    }

private:
    std::string oldC_;
    // A default-constructed std::locale is a copy of the current global one. If SetUp skips before
    // assigning it, TearDown therefore puts back what was already in force.
    std::locale oldGlobal_;
};

// 1234567.25 also guards against digit grouping, which German formatting would write with periods.
// A decimal comma has to be refused even here, because a comma separates fields, and a file must
// mean the same on every machine.
TEST_F(GermanLocale, NumbersKeepThePeriod) {
    EXPECT_EQ(formatSetupNumber(1.5), "1.5");
    EXPECT_EQ(formatSetupNumber(1234567.25), "1234567.25");
    double v = 0;
    EXPECT_TRUE(parseSetupNumber("1.5", v));
    EXPECT_EQ(v, 1.5);
    EXPECT_FALSE(parseSetupNumber("1,5", v));
    const std::string line = R"("TX1",Y,0.5,20,0.1,0,"2-30","S1","E1",100,"mast","")";
    EXPECT_EQ(encodeSetupLine(exampleRecord()), line);
    EXPECT_EQ(decodeSetupLine("3," + line).record, exampleRecord());
}

// Any record whose fields all hold values and whose texts fit the format (quoted content
// of at most 56 characters, no CR) comes back as it went out, numbers to 15 digits.
TEST(SetupLineProperty, RandomRecordsRoundTrip) {
    // The fixed seed makes a failure repeatable. The generator's sequence is set by the standard,
    // but the distributions are not, so another standard library may produce other records.
    std::mt19937 rng(20261221);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto text = [&](int maxLength) {
        // Starts with a random length from 0 to maxLength, both included; the loop then replaces
        // every blank with a random byte.
        std::string t(static_cast<std::size_t>(pick(0, maxLength)), ' ');
        for (auto& c : t) {
            int b = pick(0, 255);
            if (b < 0x20 || b == 0x7F) b = '"';  // control characters are refused
            if (pick(0, 9) == 0) b = ',';
            c = static_cast<char>(b);
        }
        // Only a text with a quote is limited on writing, so others are left alone. Each quote
        // counts twice: 40 characters with 20 quotes would need 60, and characters are dropped
        // from the end until the total is 56 or less.
        const auto quotes = static_cast<std::size_t>(std::count(t.begin(), t.end(), '"'));
        while (quotes > 0 && t.size() + static_cast<std::size_t>(std::count(t.begin(), t.end(), '"')) > 56)
            t.pop_back();
        return t;
    };
    // Mixes typical values with two decimals, full-precision values, magnitudes up to 2 to the
    // power of 60 in both directions so that exponents occur, and plain zero.
    auto number = [&]() {
        switch (pick(0, 3)) {
            case 0: return static_cast<double>(pick(-10000, 10000)) / 100.0;
            case 1: return std::uniform_real_distribution<double>(0, 100)(rng);
            case 2: return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng), pick(-60, 60));
            default: return 0.0;
        }
    };

    int decodedCount = 0;
    for (int i = 0; i < 3000; ++i) {
        TSetupRecord r;
        r.name = text(8);
        r.protect = pick(0, 1) == 1;
        r.cableLoss = number();
        r.attenuatorLoss = number();
        r.connectorLoss = number();
        r.couplerOffset = number();
        r.freqRange = text(16);
        r.sensorType = text(4);
        r.elementTypes = text(16);
        r.fwdScale = number();
        r.comments = text(40);
        r.password = text(8);

        const std::string line = numberedSetupLine(pick(1, 20), encodeSetupLine(r));
        const auto decoded = decodeSetupLine(line);
        // Doubled quotes and long numbers can push a line over the limit. Such a record cannot
        // come back, so the test only checks that the line is ignored.
        if (line.size() > 255) {
            ASSERT_TRUE(decoded.ignored());
            continue;
        }
        ++decodedCount;
        ASSERT_TRUE(decoded.decoded()) << line;
        TSetupRecord back = decoded.record;
        // Writing rounds to 15 significant digits, a relative error of at most 5e-15, so 1e-14
        // leaves some room. For a sent zero the tolerance is zero as well. Each checked number is
        // then replaced by the one sent, which allows the exact comparison of whole records below.
        for (auto [got, sent] : {std::pair{&back.cableLoss, r.cableLoss},
                                 {&back.attenuatorLoss, r.attenuatorLoss},
                                 {&back.connectorLoss, r.connectorLoss},
                                 {&back.couplerOffset, r.couplerOffset},
                                 {&back.fwdScale, r.fwdScale}}) {
            ASSERT_TRUE(got->has_value());
            ASSERT_NEAR(**got, *sent, std::abs(*sent) * 1e-14) << line;
            *got = sent;
        }
        ASSERT_EQ(back, r) << line;
        // Once through, a record is stable.
        ASSERT_EQ(encodeSetupLine(decoded.record).size() + line.find(',') + 1, line.size());
        ASSERT_EQ(decodeSetupLine(line).record, decoded.record);
    }
    // Ignored lines skip the main checks, so this makes sure that enough of the 3000 records
    // really went through them.
    EXPECT_GT(decodedCount, 2000);
}

// Lines made of the characters the splitter cares about: decoding never fails in any other
// way than the three results, texts stay within the cut, and whatever decodes comes back
// the same after one more trip when its quoted texts fit.
TEST(SetupLineProperty, ArbitraryLinesDecodeSafely) {
    std::mt19937 rng(4689);
    // Blanks, signs, periods and e let noise come close to valid numbers, and the two high bytes
    // check that char values above 127 are handled.
    const std::string letters = "  YyN0123456789.eE+-abc\xB5\xFF";
    const std::string specials = "\",\r";
    int decodedCount = 0;
    for (int i = 0; i < 20000; ++i) {
        // Thirteen fields, mostly well-formed numbers where numbers belong, noise elsewhere.
        std::string line;
        for (int f = 0; f < 13; ++f) {
            if (f > 0) line += ',';
            // Field 0 is the line number, which puts the four losses and offsets at 3 to 6 and the
            // forward scale at 10.
            const bool numeric = f == 3 || f == 4 || f == 5 || f == 6 || f == 10;
            // One numeric field in twenty gets noise instead, so failing lines occur too. With
            // pure noise in all five, hardly any line would decode.
            if (numeric && rng() % 20 != 0) {
                // The cast comes before the subtraction because the generator's values are
                // unsigned. The result lies between -1000 and 999.
                line += std::to_string(static_cast<int>(rng() % 2000) - 1000);
                if (rng() % 2) line += ".5";
                continue;
            }
            std::string noise(rng() % 40, ' ');
            for (auto& c : noise)
                c = rng() % 30 == 0 ? specials[rng() % specials.size()] : letters[rng() % letters.size()];
            line += noise;
        }
        const auto result = decodeSetupLine(line);
        if (line.size() > 255) {
            ASSERT_TRUE(result.ignored());
            continue;
        }
        // A line within the length limit has to be judged, either decoded or failed, however odd
        // its content is.
        ASSERT_FALSE(result.ignored());
        if (!result.decoded()) continue;
        ++decodedCount;
        const TSetupRecord& r = result.record;
        bool fits = true;
        for (const auto* t : {&r.name, &r.freqRange, &r.sensorType, &r.elementTypes, &r.comments, &r.password}) {
            ASSERT_TRUE(t->has_value());
            ASSERT_LE((*t)->size(), 57u);
            const auto quotes = std::count((*t)->begin(), (*t)->end(), '"');
            // A quoted text needing more than 56 characters may be cut when written, so it cannot
            // be expected to come back. Texts without a quote are not cut on writing and do not
            // matter here.
            if (quotes > 0 && (*t)->size() + static_cast<std::size_t>(quotes) > 56) fits = false;
        }
        const std::string again = numberedSetupLine(1, encodeSetupLine(r));
        // The new line can be longer than the one read, because encoding puts quotes around texts
        // that had none and doubles the quotes inside them.
        if (!fits || again.size() > 255) continue;
        const auto back = decodeSetupLine(again);
        ASSERT_TRUE(back.decoded()) << again;
        // Compares what would be written instead of the records, since a number with more than 15
        // digits in the noise is rounded on its first trip.
        ASSERT_EQ(encodeSetupLine(back.record), encodeSetupLine(r)) << line;
    }
    EXPECT_GT(decodedCount, 1000) << "too few lines decoded to test anything";
}

// The field decides the wording: a numeric field reports a bad number, a text field a control
// character. Bytes above 127 are converted to UTF-8, as with B5, which becomes C2 B5.
TEST(SetupLine, ConversionMessageNamesTextAndColumn) {
    EXPECT_EQ(setupConversionMessage({fieldCableLoss, "abc"}), "'abc' is not a valid number (Cable Loss)");
    EXPECT_EQ(setupConversionMessage({fieldFwdScale, "\xB5"}), "'\xC2\xB5' is not a valid number (Fwd Scale)");
    // Noise from a binary file: control bytes shown as '?', a long text cut.
    EXPECT_EQ(setupConversionMessage({fieldCouplerOffset, std::string("1\x00\x1B\x85", 4)}),
              "'1?\?\?' is not a valid number (Coupler Offset)");
    EXPECT_EQ(setupConversionMessage({fieldCableLoss, std::string(254, 'x')}),
              "'" + std::string(40, 'x') + "...' is not a valid number (Cable Loss)");
    EXPECT_EQ(setupConversionMessage({fieldName, "T\tX1"}), "'T?X1' holds a control character (Name)");
    EXPECT_EQ(setupConversionMessage({fieldFreqRange, "\x7F"}), "'?' holds a control character (Freq. Range)");
    // The message leaves the text out even when the error carries one, so it does not depend on
    // the decoder having blanked it.
    EXPECT_EQ(setupConversionMessage({fieldPassword, "leaked"}), "A password holds a control character")
        << "a password is never shown";
}

}  // namespace
}  // namespace vrx
