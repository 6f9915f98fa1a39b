// The SAX walk must survive any input and hand the delegate well-formed events.
#include "core/files/SAXParser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Aborts on a malformed event and counts the open elements. The entry point parses with this
// delegate, then requires a true result and a depth of zero, so starts and ends must balance in
// number; their names are not compared.
class CheckingDelegator : public qf::SAXDelegator {
public:
    void startElement(void*, const char* name, const char** attributes) override
    {
        if (!name || !attributes) {
            std::abort();
        }
        // Names and values alternate, ended by a null name: {"a", "1", null} takes one step.
        for (; *attributes; attributes += 2) {
            if (!attributes[1]) {
                std::abort();
            }
        }
        ++_depth;
    }

    void endElement(void*, const char* name) override
    {
        if (!name || --_depth < 0) {
            std::abort();
        }
    }

    void textHandler(void*, const char* text, int length) override
    {
        // A NUL inside the text makes strlen() fall short of the length and aborts.
        if (!text || length < 0 || std::strlen(text) != static_cast<size_t>(length)) {
            std::abort();
        }
    }

    int depth() const { return _depth; }

private:
    int _depth = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qf::SAXParser parser;
    CheckingDelegator delegator;
    parser.setDelegator(&delegator);
    if (!parser.parse(reinterpret_cast<const char*>(data), size) || delegator.depth() != 0) {
        std::abort();
    }
    return 0;
}
