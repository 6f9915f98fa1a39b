// An overload set that finds no candidate keeps its count line and names, on a second line, the
// argument at which the candidate that came furthest stopped: what it should be and, for a record,
// the key it lacks. A count no candidate takes gets the count line alone.

#include "bindings/BindingsFixture.h"

#include "scene/draw/DrawNode.h"
#include "scripting/script-engine/Object.h"

#include <string>

namespace qf::test {
namespace {

struct MismatchCase {
    const char* call;
    const char* countLine;
    const char* argumentLine;  // "" when there is none
};

const MismatchCase kCases[] = {
    {"node.drawRect(P, P, {r: 255, g: 0, b: 0})", "wrong number of arguments: 3\n",
     "argument 3 is not a colour {r, g, b, a}: \"a\" is missing\n"},
    {"node.drawRect(P, P, {r: 255, g: 0, b: 0, a: 'opaque'})", "wrong number of arguments: 3\n",
     "argument 3 is not a colour {r, g, b, a}: \"a\" is not a number\n"},
    {"node.drawRect({x: 1}, P, RED)", "wrong number of arguments: 3\n",
     "argument 1 is not a point {x, y}: \"y\" is missing\n"},
    {"node.drawRect(P, P, 'red')", "wrong number of arguments: 3\n", "argument 3 is not a colour {r, g, b, a}\n"},
    {"node.drawRect(P, P, P, P, {r: 1, g: 2, b: 3})", "wrong number of arguments: 5\n",
     "argument 5 is not a colour {r, g, b, a}: \"a\" is missing\n"},
    // The keys are read in order: the first one missing is named.
    {"node.drawSolidCircle(P, 5, 0, 8, 1, 1, {r: 1})", "wrong number of arguments: 7\n",
     "argument 7 is not a colour {r, g, b, a}: \"g\" is missing\n"},
    {"qf.LayerColor.create({r: 1, g: 2, b: 3}, 10, 10)", "wrong number of arguments: 3\n",
     "argument 1 is not a colour {r, g, b, a}: \"a\" is missing\n"},
    {"qf.ClippingNode.create('stencil')", "wrong number of arguments: 1\n", "argument 1 does not convert\n"},
    {"node.drawRect(P, P, RED, 1)", "wrong number of arguments: 4\n", ""},
};

class OverloadArgumentMessageTest : public BindingsTest {};

TEST_F(OverloadArgumentMessageTest, TheArgumentThatDidNotConvertIsNamed)
{
    eval("var node = qf.DrawNode.create(); var P = {x: 0, y: 0}; var RED = {r: 255, g: 0, b: 0, a: 255};");
    for (const MismatchCase& c : kCases) {
        SCOPED_TRACE(c.call);
        const std::string text = printed(std::string("var result = ") + c.call + ";");
        const size_t count = text.find(c.countLine);
        ASSERT_NE(count, std::string::npos) << text;
        const size_t argument = text.find("argument ");
        if (*c.argumentLine) {
            EXPECT_TRUE(contains(text, std::string("): ") + c.argumentLine)) << text;
            EXPECT_GT(argument, count) << "after the count line:\n" << text;
        } else {
            EXPECT_EQ(argument, std::string::npos) << text;
        }
        EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke js_qf_")) << text;
        EXPECT_EQ(json("result"), "undefined");
    }
    const auto* node = static_cast<DrawNode*>(eval("node").toObject()->getPrivateData());
    EXPECT_EQ(node->getLineVertexCount() + node->getTriangleVertexCount(), 0) << "nothing was drawn";
}

} // namespace
} // namespace qf::test
