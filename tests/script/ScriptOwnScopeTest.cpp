// What a script declares at its top level, as a run in a scope of its own needs it: its strictness
// and its top-level function declarations, against the language's rules for each shape.
#include "scripting/script-engine/ScriptOwnScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One script text with the strictness and the function names the scan must find, the names in the
// order they stand in the script.
struct Shape {
    const char* what;
    std::string script;
    bool strict;
    std::vector<std::string> functions;
};

TEST(ScriptOwnScope, FindsTheStrictnessAndTopLevelFunctionsOfEachShape)
{
    // The rows follow the language's own rules. A directive counts only before the first
    // statement, as a whole statement and written without escapes. A slash starts a regular
    // expression or divides depending on what precedes it; taken wrongly, the brackets or quotes
    // after it would upset the nesting depth. Function expressions and nested functions are left
    // out because they create no top-level name. The row with 100000 open braces needs a scan that
    // copes with such depth without exhausting the stack, and b is not listed there since it lies
    // inside them.
    const Shape shapes[] = {
        {"sloppy declarations", "function a() {}\nfunction b(x) { return x; }", false, {"a", "b"}},
        {"'use strict'", "'use strict';\nfunction a() {}", true, {"a"}},
        {"\"use strict\" without a semicolon", "\"use strict\"\nfunction a() {}", true, {"a"}},
        {"a byte-order mark first", "\xEF\xBB\xBF'use strict';\nfunction a() {}", true, {"a"}},
        {"comments and blank lines first", "// header\n/* more\n */\n\n  'use strict';\nvar x;", true, {}},
        {"a later directive", "'use asm';\n'use strict';\nfunction a() {}", true, {"a"}},
        {"a directive after a statement", "var x = 1;\n'use strict';", false, {}},
        {"a string that is an expression", "'use strict'.length;\nfunction a() {}", false, {"a"}},
        {"a string continued on the next line", "'use strict'\n+ 'x';", false, {}},
        {"an escaped directive", "'use\\x20strict';", false, {}},
        {"async and generator functions", "async function a() {}\nfunction* b() {}\nfunction *c() {}\n"
                                          "async function* d() {}",
         false, {"a", "b", "c", "d"}},
        {"function expressions", "var a = function named() {};\n(function iife() {})();\n"
                                 "x(function arg() {});\nvar o = { m: function method() {} };",
         false, {}},
        {"nested declarations", "function outer() { function inner() {} }\nif (x) { function inBlock() {} }",
         false, {"outer"}},
        {"after a statement ending in ) on the line before", "go()\nfunction a() {}", false, {"a"}},
        {"after a block", "if (x) { y(); } function a() {}", false, {"a"}},
        {"after an object literal's assignment", "var o = {}\nfunction a() {}", false, {"a"}},
        {"after return on the same line", "function f() { return function g() {}; }", false, {"f"}},
        {"in strings and comments",
         "var s = 'function no() {}'; // function no2() {}\n/* function no3() {} */ var t = \"}\";\n"
         "function yes() {}",
         false, {"yes"}},
        {"in a template with substitutions", "var t = `function no() ${ {a: `}`}.a } {`;\nfunction yes() {}", false,
         {"yes"}},
        {"a regular expression with brackets and slashes", "var r = /[}/]function no() {/g;\nfunction yes() {}", false,
         {"yes"}},
        {"division is no regular expression", "var d = a / b / c; var e = (1) / 2 / 3;\nfunction yes() {}", false,
         {"yes"}},
        {"a regular expression after return", "function f() { return /}/; }\nfunction g() {}", false, {"f", "g"}},
        {"a class, let and const", "class K {}\nlet a = 1;\nconst b = 2;\nfunction c() {}", false, {"c"}},
        {"names with dollar, underscore and digits", "function $a_1() {}\nfunction _() {}", false, {"$a_1", "_"}},
        {"an unclosed brace reads as far as it can", "function a() {\nfunction b() {}", false, {"a"}},
        {"an empty file", "", false, {}},
        // What does not parse reads as far as it can.
        {"an unterminated template", "function a() {}\nvar t = `abc ${ x", false, {"a"}},
        {"an unterminated comment", "function a() {}\n/* function b() {}", false, {"a"}},
        {"an escape at the end of a string", "function a() {}\nvar s = 'abc\\", false, {"a"}},
        {"an escape at the end of a regular expression", "function a() {}\nx = /abc\\", false, {"a"}},
        {"an escape at the end of a template", "function a() {}\nx = `abc\\", false, {"a"}},
        {"deep brackets", "function a() {}\n" + std::string(100000, '{') + "function b() {}", false, {"a"}},
        {"closing brackets without opening ones", "}}}])\nfunction a() {}", false, {"a"}},
    };
    for (const Shape& shape : shapes) {
        // The scan also has to return for text that does not parse, such as an unclosed template
        // or a backslash as the last character, where looking at the next character would pass the
        // end.
        const ScriptTopLevel topLevel = scanTopLevel(shape.script);
        EXPECT_EQ(topLevel.strict, shape.strict) << shape.what;
        EXPECT_EQ(topLevel.functions, shape.functions) << shape.what;
    }
}

TEST(ScriptOwnScope, KeepsTheLinesAndPutsTheFunctionsOnTheGlobalObjectFirst)
{
    // The assignment can stand before the function because declarations are hoisted to the top of
    // their block. It shares the first line with the script, so line numbers in errors stay the
    // same.
    EXPECT_EQ(inOwnScope("function a() {}\nvar x;"), "{this.a=a;function a() {}\nvar x;\n}");
    // Inside braces 'use strict' is just an expression, so the directive is repeated in front of
    // the block to keep the script strict. The byte-order mark is dropped, and the original
    // directive stays where it was.
    EXPECT_EQ(inOwnScope("\xEF\xBB\xBF'use strict';\nfunction a() {}"),
              "'use strict';{this.a=a;'use strict';\nfunction a() {}\n}");
    // The line end before the closing brace is needed here: without it the brace would become part
    // of the comment and the block would never close. No function is declared, so no assignment is
    // added.
    EXPECT_EQ(inOwnScope("x(); // no line end"), "{x(); // no line end\n}");
}

} // namespace
