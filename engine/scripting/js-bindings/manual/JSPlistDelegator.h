#pragma once

#include "core/files/SAXParser.h"

#include <string>
#include <vector>

// Turns the text of an XML property list into JSON text while the SAX parser walks it: "dict"
// becomes an object, "array" an array, "key" a member name, "string" a string, "true" and "false"
// booleans, "real" and "integer" numbers; other elements ("plist", "date", "data", ...) write
// nothing. Texts are escaped for JSON (a line feed becomes a space), so no text can change the
// shape of the result. A document that cannot make one well-formed JSON value (a key outside a
// dictionary, a member without a value, a number that is not a JSON number or is too large for a
// double, an element inside a text element, two values at the top) gives the empty text.
//
// One process-wide instance, made on first use and never destroyed; its parser is the native object
// of the script's qf.PlistParser. Main thread only: parse is not reentrant.
class JSPlistDelegator : public qf::SAXDelegator {
public:
    // Null only when it cannot be allocated.
    static JSPlistDelegator* getInstance();

    // The JSON text for xmlText, or the empty text (see above).
    std::string parse(const std::string& xmlText);

    qf::SAXParser* getParser() { return &_parser; }

    void startElement(void* context, const char* name, const char** attributes) override;
    void endElement(void* context, const char* name) override;
    void textHandler(void* context, const char* text, int length) override;

private:
    // Where the walk stands: what the next element may be.
    enum class Place {
        top,          // nothing written yet: one value may come
        done,         // the top value is complete: nothing more may come
        dictKey,      // inside a dictionary, before a key (or its end)
        dictValue,    // inside a dictionary, after a key
        array,        // inside an array
        text,         // inside a key, string, number or boolean: no element may come
        transparent,  // inside an element that writes nothing; its children are read as the outside
    };

    JSPlistDelegator() = default;

    Place* effectivePlace();
    void appendSeparator();
    void appendString(const std::string& text);
    void fail() { _failed = true; }

    qf::SAXParser _parser;
    std::string _jsonText;
    bool _collectingText = false;
    std::string _elementText;
    std::vector<Place> _places;
    bool _failed = false;
};
