// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The contents sitemap parser, on small sitemaps written the ways help compilers and
// editors write them, and on damaged ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help/HelpContents.h"

namespace vrx {
namespace {

// Feeds small handwritten sitemaps to parseHelpContents() and compares the topics it returns, in
// order, with the name, local and depth each test writes out. item() builds one well-formed entry
// and leaves its LI open, so that a test can put lists around it, and expectTopics() does the
// comparing. One test calls decodeHtmlEntities() directly, without a sitemap around the text. The
// tests share no state and can run in any order.
struct Expected {
    std::string name;
    std::string local;
    int depth;
};

// The size check is an ASSERT, so a wrong count leaves before got is indexed past its end. It
// leaves only this function; the calling test goes on with its next case.
void expectTopics(const std::vector<HelpTopic>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].local, want[i].local);
        EXPECT_EQ(got[i].depth, want[i].depth);
    }
}

// Nothing is escaped: a double quote in either argument would end the attribute value early.
std::string item(const std::string& name, const std::string& local) {
    return R"(<LI><OBJECT type="text/sitemap"><param name="Name" value=")" + name + R"("><param name="Local" value=")" +
           local + R"("></OBJECT>)";
}

// The outer list puts Start at 0, the next Ports at 1 and the third Mapping at 2; one closing list
// brings Panel back to 1. The site properties object has a param as well but must give no topic.
TEST(HelpContents, NestedListsGiveDepthsInDocumentOrder) {
    const std::string hhc = R"(<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">
<HTML><HEAD></HEAD><BODY>
<OBJECT type="text/site properties"><param name="Window Styles" value="0x800025"></OBJECT>
<UL>)" + item("Start", "index.html") +
                            "\n<UL>" + item("Ports", "ports.html") + "<UL>" + item("Mapping", "ports.html#map") +
                            "</UL>" + item("Panel", "panel.html") + "</UL>" + item("Last", "last.html") +
                            "</UL></BODY></HTML>";
    expectTopics(parseHelpContents(hhc), {{"Start", "index.html", 0},
                                          {"Ports", "ports.html", 1},
                                          {"Mapping", "ports.html#map", 2},
                                          {"Panel", "panel.html", 1},
                                          {"Last", "last.html", 0}});
}

TEST(HelpContents, ReadsTheWaysTagsAndAttributesAreWritten) {
    struct Case {
        const char* what;
        std::string hhc;
        Expected want;
    };
    // A reference and a raw byte end differently: &#181; becomes the two UTF-8 bytes C2 B5, while
    // the bare B5 of the last case stays one byte. The parser decodes references but does not
    // convert the text around them.
    const Case cases[] = {
        {"lower case",
         R"(<ul><li><object type="text/sitemap"><param name="name" value="A"><param name="local" value="a.html"></object></ul>)",
         {"A", "a.html", 0}},
        {"single quotes and spaces",
         "<UL><LI><OBJECT type = 'text/sitemap'><PARAM NAME = 'Name' VALUE = 'B c'><PARAM NAME='Local' "
         "VALUE='b.html'></OBJECT></UL>",
         {"B c", "b.html", 0}},
        {"unquoted values",
         "<UL><LI><OBJECT type=text/sitemap><param name=Name value=C><param name=Local value=c.html></OBJECT></UL>",
         {"C", "c.html", 0}},
        {"value before name, self-closed",
         R"(<UL><LI><OBJECT type="text/sitemap"><param value="D" name="Name"/><param value="d.html" name="Local"/></OBJECT></UL>)",
         {"D", "d.html", 0}},
        {"entities in values",
         R"(<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="Loss &amp; offset &#181;W &lt;x&gt;"><param name="Local" value="a&amp;b.html"></OBJECT></UL>)",
         {"Loss & offset \xC2\xB5W <x>", "a&b.html", 0}},
        {"a '>' inside a quoted value",
         R"(<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="a > b"><param name="Local" value="x.html"></OBJECT></UL>)",
         {"a > b", "x.html", 0}},
        {"merged topic: the first name and page count",
         R"(<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="One"><param name="Local" value="1.html"><param name="Name" value="Two"><param name="Local" value="2.html"></OBJECT></UL>)",
         {"One", "1.html", 0}},
        {"a heading without a page",
         R"(<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="Heading"></OBJECT></UL>)",
         {"Heading", "", 0}},
        {"8-bit bytes pass unchanged",
         "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"5 \xb5W\"><param name=\"Local\" "
         "value=\"p.html\"></OBJECT></UL>",
         {"5 \xb5W", "p.html", 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectTopics(parseHelpContents(c.hhc), {c.want});
    }
}

// Kept comes last to show that nothing skipped before it stops the parser or shifts the depth. The
// stray param stands right before it: since the first name counts, one that leaked into the next
// object would replace Kept.
TEST(HelpContents, SkipsWhatIsNoTopic) {
    const std::string hhc =
        std::string("<UL>") + "<!-- " + item("Commented out", "old.html") + " -->" +
        R"(<LI><OBJECT type="text/sitemap"><param name="Local" value="noname.html"></OBJECT>)" +
        R"(<LI><OBJECT type="text/sitemap"><param name="Name" value=""><param name="Local" value="empty.html"></OBJECT>)" +
        R"(<LI><OBJECT type="application/x-other"><param name="Name" value="Other"></OBJECT>)" +
        R"(<param name="Name" value="Stray param">)" + item("Kept", "kept.html") + "</UL>";
    expectTopics(parseHelpContents(hhc), {{"Kept", "kept.html", 0}});
}

TEST(HelpContents, DamagedSitemapsKeepWhatCameBefore) {
    // Good is complete before any damage starts, so one wanted result serves every tail.
    const std::string good = "<UL>" + item("Good", "good.html");
    struct Case {
        const char* what;
        std::string tail;
    };
    // The cut and the unclosed object both carry a name already, yet must give no topic: an entry
    // counts only once its object is closed. The noise states its length because it begins with a
    // NUL, where a plain C string would end and leave an empty tail.
    const Case cases[] = {
        {"ends inside a tag", R"(<LI><OBJECT type="text/sitemap"><param name="Name" value="Cut)"},
        {"ends inside a comment", "<!-- " + item("Hidden", "h.html")},
        {"object never closed", R"(<LI><OBJECT type="text/sitemap"><param name="Name" value="Open">)"},
        {"a lone '<'", "<"},
        {"binary noise", std::string("\0\xff<\x01=\"\x02", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectTopics(parseHelpContents(good + c.tail), {{"Good", "good.html", 0}});
    }
    EXPECT_TRUE(parseHelpContents("").empty());
}

TEST(HelpContents, DepthStaysBoundedAndStepsByOne) {
    // Extra closing lists do not go below the top level; many opening lists in a row give a
    // child one level down, and runaway nesting stops at the deepest level.
    std::string hhc = "</UL></UL><UL>" + item("Top", "t.html") + "<UL><UL><UL>" + item("Child", "c.html");
    // With Top and Child these make the 1002 topics wanted below, so entries past the deepest
    // level are kept and only their depth is held back.
    for (int i = 0; i < 1000; ++i) hhc += "<UL>" + item("Deep", "d.html");
    std::vector<HelpTopic> topics = parseHelpContents(hhc);
    ASSERT_EQ(topics.size(), 1002u);
    EXPECT_EQ(topics[0].depth, 0);
    // Three lists open between Top and Child, yet the child is at 1, not 3.
    EXPECT_EQ(topics[1].depth, 1);
    for (std::size_t i = 1; i < topics.size(); ++i) {
        EXPECT_LE(topics[i].depth, topics[i - 1].depth + 1);
        EXPECT_LE(topics[i].depth, maxHelpTopicDepth);
    }
    EXPECT_EQ(topics.back().depth, maxHelpTopicDepth);
}

TEST(HelpContents, DecodesCharacterReferences) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Zero, a number beyond Unicode and a surrogate each become U+FFFD, the bytes EF BF BD. What
    // does not read as a reference, such as &#12a; or a bare ampersand, stays as written.
    const Case cases[] = {
        {"a &amp; b", "a & b"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&#181;W and &#xB5;W", "\xC2\xB5W and \xC2\xB5W"},
        {"&#x20AC;", "\xE2\x82\xAC"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&nbsp;", "\xC2\xA0"},
        {"&#0; &#99999999; &#xD800;", "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
        {"&unknown; &#; &#x; &#12a; a & b", "&unknown; &#; &#x; &#12a; a & b"},
        {"AT&T and more text; later", "AT&T and more text; later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(decodeHtmlEntities(c.in), c.out);
    }
}

}  // namespace
}  // namespace vrx
