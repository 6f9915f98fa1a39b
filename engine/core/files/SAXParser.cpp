/*
 * Offers SAX-style events on top of tinyxml2, which builds the whole document first.
 * SAXParser::parse loads the document and sends XmlSaxHander through it, and that visitor forwards
 * elements and text to the parser's current delegate. The delegate must be set before parsing, or
 * the events go nowhere.
 */
#include "core/files/SAXParser.h"

#include "core/base/Data.h"
#include "core/files/FileUtils.h"

#include <tinyxml2.h>

#include <cstring>
#include <vector>

namespace qf {

// Walks a parsed document and hands each element and text node to the parser's delegate.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(SAXParser* parser)
        : _parser(parser)
    {
    }

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* first) override
    {
        // The delegate is fetched again for each event, so one changed or cleared in the middle of
        // a walk takes effect at the next event.
        if (SAXDelegator* delegator = _parser->getDelegator()) {
            std::vector<const char*> attributes;
            for (const tinyxml2::XMLAttribute* attribute = first; attribute; attribute = attribute->Next()) {
                attributes.push_back(attribute->Name());
                attributes.push_back(attribute->Value());
            }
            // An element without attributes still yields an array holding just this null, so the
            // delegate can always loop to the end mark.
            attributes.push_back(nullptr);
            delegator->startElement(_parser, element.Name(), attributes.data());
        }
        // Returning true lets the walk go on into the element's children.
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override
    {
        if (SAXDelegator* delegator = _parser->getDelegator()) {
            delegator->endElement(_parser, element.Name());
        }
        return true;
    }

    bool Visit(const tinyxml2::XMLText& text) override
    {
        if (SAXDelegator* delegator = _parser->getDelegator()) {
            const char* characters = text.Value();
            delegator->textHandler(_parser, characters, static_cast<int>(std::strlen(characters)));
        }
        return true;
    }

private:
    SAXParser* _parser;
};

SAXParser::SAXParser()
    : _delegator(nullptr)
{
}

SAXParser::~SAXParser() = default;

bool SAXParser::init(const char* /*encoding*/)
{
    return true;
}

void SAXParser::setDelegator(SAXDelegator* delegator)
{
    _delegator = delegator;
}

bool SAXParser::parse(const char* xmlData, size_t dataLength)
{
    // The first argument has entities decoded; the second keeps whitespace within text instead of
    // collapsing it.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    document.Parse(xmlData, dataLength);
    // Copied into the parser because the document, which owns its error text, is gone after the
    // return.
    _errorText = document.Error() ? document.ErrorStr() : "";
    XmlSaxHander handler(this);
    document.Accept(&handler);
    return true;
}

bool SAXParser::parse(const std::string& filename)
{
    // Cleared first, so that a file that fails to load does not show the error of an earlier
    // document.
    _errorText.clear();
    FileUtils* files = FileUtils::getInstance();
    if (!files) {
        return false;
    }
    const Data data = files->getDataFromFile(filename);
    if (data.isNull()) {
        return false;
    }
    return parse(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
}

} // namespace qf
