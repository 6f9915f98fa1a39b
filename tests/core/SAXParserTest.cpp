/*
 * Turns parser callbacks into lines of text so that each test can compare a whole document's
 * events with an expected list. The parseEvents helpers build a new parser, attach a recording
 * delegator, parse a buffer and hand back the lines. Tests that look at error text, parser reuse,
 * contexts or file paths set up the parser and delegator themselves. A delegator is built with the
 * parser it expects, since its handlers compare that pointer with the context they receive.
 */
#include "core/files/SAXParser.h"

#include "core/files/FileUtils.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Records every event as one line of text, checking that the context is the parser.
class RecordingDelegator : public qf::SAXDelegator {
public:
    explicit RecordingDelegator(qf::SAXParser* parser)
        : _parser(parser)
    {
    }

    void startElement(void* context, const char* name, const char** attributes) override
    {
        EXPECT_EQ(context, _parser);
        std::string line = std::string("start ") + name + " (";
        // The array is flat: name, value, name, value, then a null pointer, hence the step of two.
        // An element without attributes must still bring an array whose first entry is null, and
        // is recorded as "()".
        for (const char** attribute = attributes; *attribute; attribute += 2) {
            line += std::string(attribute[0]) + "=" + attribute[1] + ";";
        }
        events.push_back(line + ")");
    }

    void endElement(void* context, const char* name) override
    {
        EXPECT_EQ(context, _parser);
        events.push_back(std::string("end ") + name);
    }

    void textHandler(void* context, const char* text, int length) override
    {
        EXPECT_EQ(context, _parser);
        // The text must be followed by a NUL as well as having the right length, so a delegator
        // may treat it as a C string.
        EXPECT_EQ(text[length], '\0');
        events.push_back("text [" + std::string(text, static_cast<size_t>(length)) + "]");
    }

    std::vector<std::string> events;

private:
    qf::SAXParser* _parser;
};

// The length is separate from the string so that a test can pass one that differs from the
// string's size.
std::vector<std::string> parseEvents(const std::string& xml, size_t length)
{
    qf::SAXParser parser;
    EXPECT_TRUE(parser.init("UTF-8"));
    RecordingDelegator delegator(&parser);
    parser.setDelegator(&delegator);
    EXPECT_TRUE(parser.parse(xml.data(), length));
    return delegator.events;
}

std::vector<std::string> parseEvents(const std::string& xml)
{
    return parseEvents(xml, xml.size());
}

using Events = std::vector<std::string>;

TEST(SAXParser, ReportsElementsAndAttributesInDocumentOrder)
{
    EXPECT_EQ(parseEvents("<plist version=\"1.0\"><dict/></plist>"),
              (Events{"start plist (version=1.0;)", "start dict ()", "end dict", "end plist"}));
    // The names are not in alphabetical order, so a parser that sorted attributes would fail here.
    // An empty value still counts as an attribute and gives "m=;".
    EXPECT_EQ(parseEvents("<a z=\"1\" b=\"&lt;2&gt;\" m=\"\"><b/></a>"),
              (Events{"start a (z=1;b=<2>;m=;)", "start b ()", "end b", "end a"}));
}

TEST(SAXParser, ReportsTextWithEntitiesReplaced)
{
    const struct {
        const char* name;
        std::string xml;
        Events events;
    } cases[] = {
        {"entity", "<k>a &amp; b</k>", {"start k ()", "text [a & b]", "end k"}},
        {"character references", "<k>&#65;&#x263A;</k>", {"start k ()", "text [A\xE2\x98\xBA]", "end k"}},
        {"surrounding white space kept", "<k>  two  words \n</k>", {"start k ()", "text [  two  words \n]", "end k"}},
        {"indentation ignored", "<a>\n\t<b>x</b>\n\t<c/>\n</a>",
         {"start a ()", "start b ()", "text [x]", "end b", "start c ()", "end c", "end a"}},
        {"CDATA", "<k><![CDATA[<raw>]]></k>", {"start k ()", "text [<raw>]", "end k"}},
        {"declarations and comments ignored",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE k SYSTEM \"k.dtd\">\n<!-- note --><k>v</k>",
         {"start k ()", "text [v]", "end k"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(parseEvents(testCase.xml), testCase.events);
    }
}

TEST(SAXParser, MalformedOrEmptyDocumentsStillReturnTrue)
{
    // The return value of true is checked inside parseEvents. In the next case two start tags
    // precede the mismatch, yet no event at all may arrive.
    EXPECT_EQ(parseEvents(""), Events{});
    EXPECT_EQ(parseEvents("<a><b></a>"), Events{});
    EXPECT_EQ(parseEvents("not xml at all"), Events{});
}

TEST(SAXParser, TellsWhatMadeTheLastDocumentMalformed)
{
    qf::SAXParser parser;
    RecordingDelegator delegator(&parser);
    parser.setDelegator(&delegator);
    EXPECT_EQ(parser.getErrorText(), "");
    const struct {
        std::string xml;
        bool malformed;
    } cases[] = {{"<a><b></a>", true}, {"<a/>", false}, {"", true}, {"<a x=1/>", true}, {"<a>t</a>", false}};
    // One parser takes all rows, with bad and good documents mixed, so a message left over from a
    // bad one would fail the next good row.
    for (const auto& c : cases) {
        EXPECT_TRUE(parser.parse(c.xml.data(), c.xml.size()));
        EXPECT_EQ(!parser.getErrorText().empty(), c.malformed) << c.xml << ": " << parser.getErrorText();
    }
    // Ten is the full length of this document. It leaves an error message behind, which the failed
    // file load that follows must clear.
    EXPECT_TRUE(parser.parse("<a><b></a>", 10));
    EXPECT_FALSE(parser.parse(std::string("no-such-file.xml")));
    EXPECT_EQ(parser.getErrorText(), "");
}

TEST(SAXParser, LargestLengthMeansUpToTheFirstNul)
{
    // The explicit 13 (8 characters, the NUL, 4 more) keeps the part after the NUL, which the
    // constructor without a length would cut off.
    const std::string xml("<a>x</a>\0<b/>", 13);
    EXPECT_EQ(parseEvents(xml, SIZE_MAX), (Events{"start a ()", "text [x]", "end a"}));
}

TEST(SAXParser, OneDelegatorTellsParsersApartByContext)
{
    qf::SAXParser first;
    qf::SAXParser second;
    // Only the second parser is accepted as context, so events carrying any other pointer fail in
    // the handlers.
    RecordingDelegator delegator(&second);
    second.setDelegator(&delegator);
    const std::string xml = "<only/>";
    EXPECT_TRUE(second.parse(xml.data(), xml.size()));
    EXPECT_EQ(delegator.events, (Events{"start only ()", "end only"}));
    EXPECT_EQ(first.getDelegator(), nullptr);
}

TEST(SAXParser, ParsesAFileThroughTheFileService)
{
    ASSERT_NE(qf::FileUtils::getInstance(), nullptr);
    const qf::test::TempDir folder;
    const std::string path = folder.write("map.xml", "<map w=\"2\">t</map>");
    const std::string empty = folder.write("empty.xml", "");

    qf::SAXParser parser;
    RecordingDelegator delegator(&parser);
    parser.setDelegator(&delegator);
    EXPECT_TRUE(parser.parse(path));
    EXPECT_EQ(delegator.events, (Events{"start map (w=2;)", "text [t]", "end map"}));

    delegator.events.clear();
    // An empty file is a failure, unlike an empty buffer, for which parse returns true.
    EXPECT_FALSE(parser.parse(empty));
    EXPECT_FALSE(parser.parse(folder.path() + "missing.xml"));
    EXPECT_FALSE(parser.parse(std::string("no-such-file-anywhere.xml")));
    EXPECT_TRUE(delegator.events.empty());
}

} // namespace
