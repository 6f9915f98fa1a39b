#pragma once

#include <cstddef>
#include <string>

namespace qf {

// Receives the events of a SAXParser walk. Every text passed in is NUL-terminated UTF-8 and
// valid only during the call; context is the reporting SAXParser.
class SAXDelegator {
public:
    virtual ~SAXDelegator() = default;
    // attributes: name, value, name, value ... in document order, ended by a null pointer.
    virtual void startElement(void* context, const char* name, const char** attributes) = 0;
    virtual void endElement(void* context, const char* name) = 0;
    // length: bytes of text, without the terminating NUL.
    virtual void textHandler(void* context, const char* text, int length) = 0;
};

// Parses a whole XML document with tinyxml2, then reports its elements and text to the delegate
// in document order. The delegate is not owned. Main thread or any one thread per parser.
class SAXParser {
public:
    SAXParser();
    ~SAXParser();

    // The encoding is not used: documents are read as UTF-8. Always true.
    bool init(const char* encoding);
    void setDelegator(SAXDelegator* delegator);

    // Malformed XML is not an error: the delegate gets the events of what tinyxml2 kept, and
    // getErrorText tells what was wrong. A size of SIZE_MAX stands for "up to the first NUL". Always true.
    bool parse(const char* xmlData, size_t dataLength);
    // Reads the file through the file service (searching its paths) and parses it; false when the
    // file is missing, unreadable or empty.
    bool parse(const std::string& filename);

    SAXDelegator* getDelegator() const { return _delegator; }
    // tinyxml2's description of what made the last parsed document malformed; empty after a
    // well-formed one (and before any parse). Readers that must refuse bad XML check it.
    const std::string& getErrorText() const { return _errorText; }

private:
    SAXDelegator* _delegator;
    std::string _errorText;
};

} // namespace qf
