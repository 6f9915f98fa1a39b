// The reference tool (engine/scripting/js-bindings/auto/tools/reference.py) on a small description of
// its own: a type without a script shape, a C++ name in the hand-written description, a function no
// script value can call with nothing said about what a game does instead, or an annotation naming no
// parameter fails the run (and so the build) with a line that says where; enumerations, defaults and
// annotated parameters come out in script terms, and a const and a non-const form are one function.

#include "platform/ScriptApiReference.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

// A class with an enumeration and a constant, as the headers declare them.
const char* const kHeader = R"(#pragma once
namespace qf {
class Probe {
public:
    enum class Mode : int { OFF = 0, ON = 1, AUTO = 1 << 2 };
    static constexpr float kRate = 0.25f;
};
} // namespace qf
)";

struct ToolRun {
    int status = -1;
    std::string errors;
    std::string reference;
};

// Runs the tool on the class Probe with the description lines and the hand-written lines given.
ToolRun runTool(const std::string& descriptionLines, const std::string& handWritten)
{
    qf::test::TempDir folder;
    folder.write("descriptions/module.order", "Probe\n");
    folder.write("descriptions/probe.desc",
                 "# A probe.\n\ninclude probe/Probe.h\n\nclass Probe\n  constructor default\n" + descriptionLines);
    folder.write("headers/probe/Probe.h", kHeader);
    folder.write("hand-written.txt", "namespace qf -- The probe.\n" + handWritten);
    const std::string command = "python3 " + std::string(QF_SOURCE_DIR)
                                + "/engine/scripting/js-bindings/auto/tools/reference.py --descriptions "
                                + folder.path() + "descriptions --hand-written " + folder.path()
                                + "hand-written.txt --headers " + folder.path() + "headers --output " + folder.path()
                                + "out --source-root " + folder.path() + " 2>" + folder.path() + "errors.txt";
    ToolRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = qf::test::readFile(folder.path() + "errors.txt");
    run.reference = qf::test::readFile(folder.path() + "out/qf.md");
    return run;
}

struct RefusedCase {
    const char* description;
    const char* handWritten;
    const char* error;
};

const RefusedCase kRefused[] = {
    {"  fn setThing : void setThing(qf::Unknown thing)\n", "",
     "class Probe: no script shape for the native type qf::Unknown"},
    {"  fn getThing : qf::Unknown* getThing()\n", "", "no script shape for the native type qf::Unknown*"},
    {"", "class Probe\n  fn getThing() → qf::Thing\n", "qf.md would name C++ types:\n  - `getThing()` → qf::Thing"},
    {"", "class Probe\n  fn getCount() → int32_t\n", "would name C++ types"},
    {"  fn setFilter : void setFilter(jsb::Unconvertible<b2Filter> filter)\n", "",
     "qf.Probe has functions that can never be called: say what a game does instead"},
    {"  fn setMode : void setMode(int mode)  #: model qf::Probe::Mode\n", "",
     "setMode: an annotation names no parameter of it: model"},
    {"  fn setMode : void setMode(int mode = qf::Probe::Mode::NEVER)\n", "", "no script form for the default"},
};

TEST(ScriptApiReferenceToolTest, AReferenceThatWouldNameACppTypeOrLeaveAFunctionUnexplainedIsNotWritten)
{
    for (const RefusedCase& refused : kRefused) {
        const ToolRun run = runTool(refused.description, refused.handWritten);
        EXPECT_EQ(run.status, 1) << refused.description << refused.handWritten;
        EXPECT_NE(run.errors.find(refused.error), std::string::npos) << refused.error << "\n" << run.errors;
        EXPECT_TRUE(run.reference.empty()) << run.reference;
    }
}

struct WrittenCase {
    const char* description;
    const char* handWritten;
    const char* line;
};

const WrittenCase kWritten[] = {
    {"  fn setMode : void setMode(qf::Probe::Mode mode = qf::Probe::Mode::AUTO)\n", "",
     "- `setMode(mode: Probe.Mode = AUTO (4))`\n"},
    {"  fn setMode : void setMode(qf::Probe::Mode mode)\n", "", "### Probe.Mode\n\n- `0` OFF\n- `1` ON\n- `4` AUTO\n"},
    {"  constructor (qf::Probe::Mode mode) => new (std::nothrow) qf::Probe()\n", "",
     "Made: with `new qf.Probe(mode: Probe.Mode)`.\n"},
    {"  constructor (qf::Probe::Mode mode) => new (std::nothrow) qf::Probe()\n", "", "### Probe.Mode\n"},
    {"  fn setMode : void setMode(int32_t mode)  #: mode qf::Probe::Mode\n", "", "- `setMode(mode: Probe.Mode)`\n"},
    {"  fn getMode : int getMode()  #: result qf::Probe::Mode\n", "", "- `getMode()` → Probe.Mode\n"},
    {"  fn setRate : void setRate(float rate = qf::Probe::kRate)\n", "", "- `setRate(rate: number = 0.25)`\n"},
    {"  fn setOrigin : void setOrigin(const qf::Vec2& origin = qf::Vec2::ZERO)\n", "",
     "- `setOrigin(origin: {x, y} = {x: 0, y: 0})`\n"},
    {"  fn setSize : void setSize(qf::Size size = qf::Size(2, -2))\n", "",
     "- `setSize(size: {width, height} = {width: 2, height: -2})`\n"},
    {"  fn getNext : qf::Probe* getNext()\n    | const qf::Probe* getNext() const\n", "", "- `getNext()` → qf.Probe\n"},
    {"  fn setFilter : void setFilter(jsb::Unconvertible<b2Filter> filter)\n  fn clear : void clear()\n",
     "class Probe\n  instead A probe is cleared with clear().\n",
     "### Registered, never reaches the engine\n\nNo script value converts to the arguments marked \"no script "
     "form\": each of these checks its argument count, then fails with the argument error (a log line and "
     "`undefined`) and changes nothing. A probe is cleared with clear().\n\n- `setFilter(filter: no script form "
     "(a collision filter))`\n"},
};

TEST(ScriptApiReferenceToolTest, EnumerationsDefaultsAndOverloadsComeOutInScriptTermsOnce)
{
    for (const WrittenCase& written : kWritten) {
        const ToolRun run = runTool(written.description, written.handWritten);
        ASSERT_EQ(run.status, 0) << written.description << run.errors;
        // Once: a const and a non-const form are one line, an enumeration one section.
        const size_t at = run.reference.find(written.line);
        EXPECT_NE(at, std::string::npos) << written.line << "\n" << run.reference;
        EXPECT_EQ(at, run.reference.rfind(written.line)) << written.line << "\n" << run.reference;
    }
}

} // namespace
