// qf.PlistParser's getInstance and parse (see jsb_qf_manual.h).

#include "scripting/js-bindings/manual/jsb_qf_manual.h"

#include "jsb_qf_auto.hpp"

#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/js-bindings/frame/BindingResults.h"
#include "scripting/js-bindings/manual/JSPlistDelegator.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/HelperMacros.h"

#include <cstdio>
#include <string>

namespace {

using jsb::Site;

// Returns the parser that the delegator holds, converted as a singleton of jsb_SAXParser_class;
// with no delegator the call fails.
bool js_PlistParser_getInstance(se::State& s)
{
    JSPlistDelegator* delegator = JSPlistDelegator::getInstance();
    if (!delegator) {
        return false;
    }
    return jsb::ResultConverter<jsb::Singleton<qf::SAXParser>>::convert({delegator->getParser(), jsb_SAXParser_class},
                                                                        &s.rval());
}
SE_BIND_FUNCTION(js_PlistParser_getInstance)

// Every parser object parses with the one delegate; the call's `this` plays no further part.
bool js_PlistParser_parse(se::State& s)
{
    // Taken once, so that both error reports below name the same line.
    const Site site{"js_PlistParser_parse", __FILE__, __LINE__};
    JSPlistDelegator* delegator = JSPlistDelegator::getInstance();
    if (!delegator) {
        return false;
    }
    if (s.args().size() != 1) {
        std::printf("[ERROR] (%s, %d): js_PlistParser_parse : wrong number of arguments: %d, was expecting %d\n",
                    site.file, site.line, static_cast<int>(s.args().size()), 1);
        std::fflush(stdout);
        return false;
    }
    std::string text;
    if (!seval_to_std_string(s.args()[0], &text)) {
        return jsb::reportArgumentError(site);
    }
    const std::string json = delegator->parse(text);
    // Null is the answer unless an element is read below: an empty text returns early with
    // success, and a text that gives no JSON object leaves null as well.
    s.rval().setNull();
    if (json.empty()) {
        return true;
    }
    // Wrapped in an array, so that a list whose top value is a string or number reads as well.
    se::Object* wrapped = se::Object::createJSONObject("[" + json + "]");
    // For the text 5 the wrapped form is [5], and element 0 is the number 5. The wrapper is
    // released only after its element has been read into the result.
    if (wrapped) {
        wrapped->getArrayElement(0, &s.rval());
        wrapped->decRef();
    }
    return true;
}
SE_BIND_FUNCTION(js_PlistParser_parse)

} // namespace

// getInstance goes on the class object found by name in ns, and is left out when there is none.
// parse goes on the prototype, so jsb_SAXParser_proto must already be set when this runs.
void registerPlistParser(se::Object* ns)
{
    se::Value cls;
    if (ns->getProperty("PlistParser", &cls) && cls.isObject()) {
        cls.toObject()->defineFunction("getInstance", SE_CALLBACK(js_PlistParser_getInstance));
    }
    jsb_SAXParser_proto->defineFunction("parse", SE_CALLBACK(js_PlistParser_parse));
}
