// The script API reference the build writes (docs/script-api in the build tree) gives script shapes
// the running game agrees with: arguments made from the shapes a function's line gives convert
// without the argument error and its result has the shape given; every function set apart as never
// reaching the engine fails with the argument error; every enumeration value printed is the one the
// compiler gives; and no C++ type name is left in it.

#include "platform/ScriptApiReference.h"

// The headers of the enumerations the reference prints, and QF_REFERENCE_ENUMERATION_VALUES.
#include QF_REFERENCE_ENUMERATIONS

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qf::test::loadReference;
using qf::test::ReferenceFile;

// The names are also the base names of the reference files: loadReference adds ".md" to each. The
// two tests that loop over this list read no other file, so a namespace left out of it escapes
// both the enumeration check and the search for C++ names.
const char* const kNamespaces[] = {"global", "qf", "qfui", "sp", "dragonBones", "b2", "jsb", "sdkbox", "gl", "sys"};

// One enumerator, keyed by title and name. The two numbers are held apart so that a test can
// compare them, and long long leaves room for negative values as well as large unsigned ones.
struct EnumerationValue {
    const char* title;
    const char* name;
    long long printed;
    long long compiled;
};

// The order of the rows matters within a title: enumerationsJson keeps it, and the probe script
// passes the first value that is not negative as its sample argument.
const EnumerationValue kEnumerationValues[] = {QF_REFERENCE_ENUMERATION_VALUES};

// The value lines "- `N` NAME" of each "### TITLE" of a file's enumeration section, by title.
std::map<std::string, std::map<std::string, long long>> printedEnumerations(const ReferenceFile& file)
{
    std::map<std::string, std::map<std::string, long long>> enumerations;
    // A file without this section gives an empty map, which the caller takes as a file that lists
    // no enumeration and not as a failure.
    const auto section = file.sections.find("Enumerations");
    if (section == file.sections.end()) {
        return enumerations;
    }
    const std::regex title("^### (.+)$");
    // The pattern is not tied to the end of the line, so a note after the name is ignored. "- `-1`
    // NONE" gives the value -1 and the name NONE.
    const std::regex value("^- `(-?[0-9]+)` ([A-Za-z_][A-Za-z0-9_]*)");
    std::istringstream lines(section->second);
    // The last title seen owns the value lines that follow it. A title with no value line under it
    // leaves no entry in the result.
    std::string current;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, title)) {
            current = match[1];
        } else if (std::regex_search(line, match, value)) {
            // A name repeated under one title keeps the last value read, as the assignment
            // overwrites the earlier one.
            enumerations[current][match[2]] = std::stoll(match[1]);
        }
    }
    return enumerations;
}

// The check closes a circle: each row's two numbers must agree, then each enumeration in the files
// must equal the table's, and last each title of the table must have turned up in some file.
// Without the last loop an enumeration dropped from the files would go unnoticed.
TEST(ScriptApiReferenceShapesTest, EveryEnumerationValueIsTheCompilers)
{
    std::map<std::string, std::map<std::string, long long>> compiled;
    for (const EnumerationValue& value : kEnumerationValues) {
        EXPECT_EQ(value.printed, value.compiled) << value.title << " " << value.name;
        compiled[value.title][value.name] = value.compiled;
    }
    // At least 21 titles are needed, so an empty or badly cut table cannot let the loops below
    // pass with nothing to compare.
    ASSERT_GT(compiled.size(), 20u);
    std::set<std::string> printed;
    for (const char* namespaceName : kNamespaces) {
        // The map owns copies of its strings, so it stays valid in the loop although the
        // ReferenceFile it was read from is gone by then.
        for (const auto& [title, values] : printedEnumerations(loadReference(namespaceName))) {
            printed.insert(title);
            // This must come before compiled[title] is read: operator[] would insert an empty
            // entry for an unknown title, and the last loop would then count it as compiled.
            ASSERT_TRUE(compiled.count(title)) << namespaceName << ".md lists " << title;
            // Whole maps are compared, so a missing name, an extra name and a wrong number all
            // fail here.
            EXPECT_EQ(values, compiled[title]) << namespaceName << ".md, " << title;
        }
    }
    for (const auto& [title, values] : compiled) {
        EXPECT_TRUE(printed.count(title)) << title << " is listed in no file";
    }
}

TEST(ScriptApiReferenceShapesTest, NoCppTypeNameIsLeft)
{
    // Five groups count here: 1 to 3 belong to the integer and GL types, 4 is the character before
    // a b2 or sp name, and 5 is that name. Group 4 refuses a dot, so "b2.b2RevoluteJoint" does not
    // match while a bare "b2RevoluteJoint" does. Adding a group before the fifth means changing
    // the index used below.
    const std::regex cppName(R"(::|\b(u?int(8|16|32|64)_t|s?size_t|GL(int|uint|float|enum))\b|\bstd\b)"
                             R"(|(^|[^.\w])(b2[A-Z]\w*|sp[A-Z][a-z]\w*))");
    // Script classes whose names look like Box2D's (b2.b2RevoluteJoint), named without their
    // namespace in the indexes.
    std::set<std::string> scriptNames;
    const ReferenceFile box2d = loadReference("b2");
    for (const auto& section : box2d.sections) {
        // Cuts the title after its first dot: "b2.b2RevoluteJoint" gives "b2RevoluteJoint". For a
        // title without a dot, npos + 1 wraps to 0 and the whole title is kept.
        scriptNames.insert(section.first.substr(section.first.find('.') + 1));
    }
    for (const char* namespaceName : kNamespaces) {
        const ReferenceFile file = loadReference(namespaceName);
        // A file that is not there has an empty text, which would pass the search below without a
        // line being read.
        ASSERT_TRUE(file.exists) << namespaceName;
        std::istringstream lines(file.text);
        for (std::string line; std::getline(lines, line);) {
            // Walks through all matches of the line, since an allowed name may stand before a
            // forbidden one. The default-constructed iterator marks the end.
            for (std::sregex_iterator match(line.begin(), line.end(), cppName), end; match != end; ++match) {
                // When one of the other alternatives matched, such as "::" or "size_t", group 5 is
                // an empty string. No script class has that name, so the line fails.
                EXPECT_TRUE(scriptNames.count((*match)[5].str())) << namespaceName << ".md: " << line;
            }
        }
    }
}

// The text inside the bracket at open, which counts (), {} and [].
std::string bracketed(const std::string& text, size_t open)
{
    // The character at open has to be an opening bracket, which lifts the depth to 1 on the first
    // pass. In "f({x: 1}, 2)" with open at 1 the depth runs 1, 2, 1 and reaches 0 at the last
    // character, giving "{x: 1}, 2". The kinds of bracket share one count and are not matched with
    // each other.
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        depth += text[i] == '(' || text[i] == '{' || text[i] == '[';
        depth -= text[i] == ')' || text[i] == '}' || text[i] == ']';
        if (depth == 0) {
            return text.substr(open + 1, i - open - 1);
        }
    }
    // The bracket is never closed in this text.
    return {};
}

// text cut at each separator outside brackets.
std::vector<std::string> splitTopLevel(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    // Only separators at depth 0 cut: "{x: number, y: number}, integer" split at ", " gives two
    // parts, as the first comma is met at depth 1.
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        depth += text[i] == '(' || text[i] == '{' || text[i] == '[';
        depth -= text[i] == ')' || text[i] == '}' || text[i] == ']';
        if (depth == 0 && text.compare(i, separator.size(), separator) == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + separator.size();
        }
    }
    // An empty text gives no part at all, which is how `call()` comes out with zero arguments. The
    // probe script's splitTop differs here: it gives one empty part.
    if (start < text.size()) {
        parts.push_back(text.substr(start));
    }
    return parts;
}

// One line of a reference section, as the probe uses it: the shape of each argument and of the
// result.
struct Signature {
    // Tells a missing line from a function that has neither arguments nor a result, as both leave
    // the other fields empty.
    bool found = false;
    // Shapes only, in call order: parameter names and default values have been cut off.
    std::vector<std::string> arguments;
    // Empty when the line gives no result. The probe script then expects undefined.
    std::string result;
};

// What follows marker up to the line's note (" — ") or its end.
std::string shapeAfter(const std::string& line, size_t at)
{
    // For "number — in points" read from 0 this gives "number". The note has to go, because the
    // probe script would take its words for part of the shape.
    const size_t note = line.find(" — ", at);
    return line.substr(at, note == std::string::npos ? std::string::npos : note - at);
}

// The signature of `call(...)` in the lines of text; with count ≥ 0, the one of that many
// arguments.
Signature signatureOf(const std::string& text, const std::string& call, int count)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The backtick before the name and the parenthesis after it make the match exact, so
        // looking for setState does not stop at a longer name that contains it.
        const size_t at = line.find("`" + call + "(");
        if (at == std::string::npos) {
            continue;
        }
        Signature signature;
        signature.found = true;
        // Skips the backtick and the name and so lands on the opening parenthesis, as bracketed
        // needs.
        const size_t open = at + 1 + call.size();
        const std::string inside = bracketed(line, open);
        for (const std::string& argument : splitTopLevel(inside, ", ")) {
            // "color: {r, g, b}" is cut at its first colon and leaves "{r, g, b}". An argument
            // without a colon is taken as a shape from its start.
            const size_t colon = argument.find(": ");
            const std::string shape = colon == std::string::npos ? argument : argument.substr(colon + 2);
            // Drops a default value: "integer = 0" becomes "integer". The shape must not be empty,
            // as splitting an empty text gives no first part.
            signature.arguments.push_back(splitTopLevel(shape, " = ")[0]);
        }
        // The search starts at the end of the arguments, so an arrow inside them is not taken for
        // the result's. The 6 added to its position is the marker's length in bytes: a backtick, a
        // space, three bytes of UTF-8 for the arrow and a space.
        const size_t arrow = line.find("` → ", open + inside.size());
        signature.result = arrow == std::string::npos ? "" : shapeAfter(line, arrow + 6);
        // A line with another number of arguments is passed over and the search goes on, which
        // picks one overload among several lines of the same name.
        if (count < 0 || static_cast<int>(signature.arguments.size()) == count) {
            return signature;
        }
    }
    return {};
}

// The shape of "`name`: SHAPE" (a property or a value) in the lines of text.
Signature valueOf(const std::string& text, const std::string& name)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("`" + name + "`: ");
        if (at != std::string::npos) {
            Signature signature;
            signature.found = true;
            // The 4 stands for the two backticks, the colon and the space around the name. The
            // argument list stays empty, since a value is read and not called.
            signature.result = shapeAfter(line, at + name.size() + 4);
            return signature;
        }
    }
    return {};
}

// Makes a string literal for the generated script. Only quotes and backslashes are escaped, so the
// text must hold no line break; shapes meet this because they are cut from single lines.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    }
    return out + "\"";
}

std::string jsonArray(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (const std::string& item : items) {
        // The opening bracket alone has size 1, so a larger size means that an item is already
        // there and a comma is due.
        out += (out.size() > 1 ? ", " : "") + quoted(item);
    }
    return out + "]";
}

// Objects to call on and to pass, made by the probe before the cases run.
const char* const kPrelude = R"JS(
var director = qf.Director.getInstance();
var scene = new qf.Scene(); scene.init();
var node = new qf.Node();
var sprite = new qf.Sprite(); sprite.initWithTexture(null, {x: 0, y: 0, width: 8, height: 8});
var label = qf.Label.createWithSystemFont('probe', 'sans-serif', 20);
var particles = new qf.ParticleSystem(); particles.initWithTotalParticles(10);
var touchEvent = new qf.EventTouch();
var image = new qf.Image();
var editBox = qfui.EditBox.create({width: 200, height: 40}, new qfui.Scale9Sprite());
var nineSlice = new qfui.Scale9Sprite();
var world = new b2.World({x: 0, y: -10});
var body = world.CreateBody({type: 2, position: {x: 0, y: 0}, angle: 0, angularVelocity: 0, linearDamping: 0,
    angularDamping: 0, bullet: false, linearVelocity: {x: 0, y: 0}, fixedRotation: false});
var circle = new b2.CircleShape(); circle.SetRadius(0.5);
var fixture = body.CreateFixture(circle, 1);
var polygon = new b2.PolygonShape(); polygon.SetAsBox(1, 1);
var edge = new b2.EdgeShape(); edge.Set({x: 0, y: 0}, {x: 1, y: 0});
var debugDraw = new qf.PhysicsDebugDraw();
var skeleton = new sp.SkeletonAnimation();
var factory = dragonBones.QFFactory.getFactory();
factory.parseDragonBonesData(JSON.stringify({name: 'Probe', version: '4.5', frameRate: 10, armature: [{name: 'probe',
    bone: [{name: 'root'}], slot: [{name: 'slot', parent: 'root'}],
    skin: [{name: '', slot: [{name: 'slot', display: []}]}], animation: []}]}));
var armature = factory.buildArmature('probe');
var slot = armature.getSlot('slot');
var OBJECTS = {'qf.Node': node, 'qf.Sprite': sprite, 'qf.Scene': scene};
)JS";

// Makes arguments from shapes and checks results against shapes; logs "PROBE i begin" and "PROBE i
// end ok" or "PROBE i end bad: why" around each case.
const char* const kProbe = R"JS(
function splitTop(text, separator) {
    var parts = [], depth = 0, start = 0;
    for (var i = 0; i < text.length; i++) {
        var c = text[i];
        if ('({['.indexOf(c) >= 0) depth++;
        if (')}]'.indexOf(c) >= 0) depth--;
        if (depth === 0 && text.substr(i, separator.length) === separator) {
            parts.push(text.substring(start, i)); start = i + separator.length;
        }
    }
    parts.push(text.substring(start));
    return parts;
}
// The alternatives a shape allows, without its notes: "A, B or C (by kind)" gives [A, B, C].
function alternatives(shape) {
    var notNull = / \(not null\)$/.test(shape);
    var bare = shape.replace(/ \([^()]*\)$/, '').replace(/^finite /, '');
    var out = [];
    splitTop(bare, ', ').forEach(function (part) { out = out.concat(splitTop(part, ' or ')); });
    return {notNull: notNull, shapes: out.map(function (s) { return s.trim(); })};
}
function resolve(path) {
    return path.split('.').reduce(function (object, key) {
        return object === undefined ? undefined : object[key];
    }, globalThis);
}
var RECORD_SAMPLES = {x: 1, y: 2, z: 0, width: 30, height: 20, r: 10, g: 20, b: 30, a: 255};
function recordKeys(shape) {
    return splitTop(shape.slice(1, -1), ', ').map(function (entry) { return splitTop(entry, ': '); });
}
function sample(shape) {
    var choice = alternatives(shape).shapes[0];
    if (/^no script form/.test(shape)) return {};
    if (choice[0] === '{') {
        var record = {};
        recordKeys(choice).forEach(function (entry) {
            record[entry[0]] = entry.length > 1 ? sample(entry[1]) : RECORD_SAMPLES[entry[0]];
        });
        return record;
    }
    if (/^number/.test(choice)) return 1;
    if (/^integer/.test(choice)) return 0;
    if (choice === 'boolean') return true;
    if (choice === 'string') return 'probe';
    if (choice === 'null') return null;
    var numbers = /^array of ([0-9]+) numbers$/.exec(choice);
    if (numbers) return new Array(Number(numbers[1])).fill(0);
    if (/^array of /.test(choice)) return [sample(choice.substring(9))];
    if (/^function/.test(choice)) return function () {};
    if (ENUMERATIONS[choice]) return ENUMERATIONS[choice].filter(function (v) { return v >= 0; })[0];
    if (choice in OBJECTS) return OBJECTS[choice];
    throw new Error('no sample for the shape ' + shape);
}
function conforms(value, shape) {
    if (shape === '') return value === undefined;
    var allowed = alternatives(shape);
    return allowed.shapes.some(function (choice) {
        if (/^-?[0-9]+$/.test(choice)) return value === Number(choice);
        if (choice === 'null') return value === null;
        if (/^(number|integer)/.test(choice)) {
            return typeof value === 'number' && (!/^integer/.test(choice) || Number.isInteger(value))
                && (!/≥ 0/.test(choice) || value >= 0);
        }
        if (choice === 'boolean' || choice === 'string') return typeof value === choice;
        if (choice[0] === '{') {
            return typeof value === 'object' && value !== null && recordKeys(choice).every(function (entry) {
                return entry.length > 1 ? conforms(value[entry[0]], entry[1]) : typeof value[entry[0]] === 'number';
            });
        }
        var numbers = /^array of ([0-9]+) numbers$/.exec(choice);
        if (numbers) {
            return Array.isArray(value) && value.length === Number(numbers[1])
                && value.every(function (item) { return typeof item === 'number'; });
        }
        if (/^array of /.test(choice)) {
            return Array.isArray(value) && value.every(function (item) { return conforms(item, choice.substring(9)); });
        }
        if (ENUMERATIONS[choice]) return ENUMERATIONS[choice].indexOf(value) >= 0;
        var cls = resolve(choice);
        return cls !== undefined && typeof value === 'object' && value !== null && cls.prototype.isPrototypeOf(value);
    });
}
function show(value) {
    try { return JSON.stringify(value); } catch (error) { return String(value); }
}
CASES.forEach(function (probe, index) {
    log('PROBE ' + index + ' begin');
    try {
        var result;
        if (probe.kind === 'value') {
            result = resolve(probe.receiver)[probe.member];
        } else {
            var args = probe.arguments.map(sample);
            if (probe.kind === 'new') {
                result = Reflect.construct(resolve(probe.receiver), args);
            } else {
                var receiver = eval(probe.receiver);
                result = receiver[probe.member].apply(receiver, args);
            }
        }
        var good = probe.kind === 'never' ? result === undefined
                 : probe.kind === 'new' ? resolve(probe.receiver).prototype.isPrototypeOf(result)
                 : conforms(result, probe.result);
        log('PROBE ' + index + ' end ' + (good ? 'ok' : 'bad: got ' + show(result) + ' for ' + probe.result));
    } catch (error) {
        log('PROBE ' + index + ' end bad: ' + error);
    }
});
close();
)JS";

// One row of the table below: where to find a line of the reference and what to run it on. A
// "never" row stands for a whole list of functions and becomes several probes.
struct ProbeCase {
    const char* file;
    // Must equal the "## " title in the file exactly, or the test stops.
    const char* section;
    const char* kind; // "call", "new" (member: the constructor's line), "value",
                      // or "never" (the whole section's functions that never reach the engine)
    const char* member;
    int count; // the arguments of the candidate to take, or -1 for the first
    // For "call" and "never" a script expression put through eval, so director.getOpenGLView()
    // works too. For "new" and "value" a dotted path looked up from the global object.
    const char* receiver;
};

const ProbeCase kCases[] = {
    {"b2", "b2.World", "new", "new b2.World", -1, "b2.World"},
    {"b2", "b2.World", "call", "SetGravity", -1, "world"},
    {"b2", "b2.World", "call", "GetGravity", -1, "world"},
    {"b2", "b2.Fixture", "call", "GetShape", -1, "fixture"},
    {"b2", "b2.Body", "call", "ApplyForce", -1, "body"},
    {"b2", "b2.Body", "call", "GetWorldCenter", -1, "body"},
    {"b2", "b2.Fixture", "call", "GetAABB", -1, "fixture"},
    {"dragonBones", "dragonBones.Slot", "call", "setDisplay", -1, "slot"},
    {"dragonBones", "dragonBones.WorldClock", "value", "clock", -1, "dragonBones.WorldClock"},
    {"qf", "qf.Label", "call", "setHorizontalAlignment", -1, "label"},
    {"qf", "qf.Label", "call", "getHorizontalAlignment", -1, "label"},
    {"qf", "qf.Label", "call", "setOverflow", -1, "label"},
    {"qf", "qf.Label", "call", "getOverflow", -1, "label"},
    {"qf", "qf.Label", "call", "enableShadow", 3, "label"},
    {"qf", "qf.Label", "call", "disableEffect", 1, "label"},
    {"qf", "qf._ParticleSystem", "call", "setPositionType", -1, "particles"},
    {"qf", "qf._ParticleSystem", "call", "getPositionType", -1, "particles"},
    {"qf", "qf.EventTouch", "call", "getEventCode", -1, "touchEvent"},
    {"qf", "qf.Image", "call", "getFileType", -1, "image"},
    {"qf", "qf.Node", "call", "setColor", -1, "sprite"},
    {"qf", "qf.Node", "call", "getColor", -1, "sprite"},
    {"qf", "qf.Node", "call", "getBoundingBox", -1, "sprite"},
    {"qf", "qf.Node", "call", "addChild", 1, "scene"},
    {"qf", "qf.Director", "call", "getWinSize", -1, "director"},
    {"qf", "qf.EventListener", "value", "TOUCH_ONE_BY_ONE", -1, "qf.EventListener"},
    {"qf", "qf.EventListener", "value", "CUSTOM", -1, "qf.EventListener"},
    {"qfui", "qfui.EditBox", "call", "setInputMode", -1, "editBox"},
    {"qfui", "qfui.EditBox", "call", "setInputFlag", -1, "editBox"},
    {"qfui", "qfui.EditBox", "call", "setReturnType", -1, "editBox"},
    {"qfui", "qfui.Scale9Sprite", "call", "setState", -1, "nineSlice"},
    {"qfui", "qfui.Scale9Sprite", "call", "getState", -1, "nineSlice"},
    {"b2", "b2.Fixture", "never", "", -1, "fixture"},
    {"b2", "b2.Body", "never", "", -1, "body"},
    {"b2", "b2.CircleShape", "never", "", -1, "circle"},
    {"b2", "b2.PolygonShape", "never", "", -1, "polygon"},
    {"b2", "b2.EdgeShape", "never", "", -1, "edge"},
    {"b2", "b2.Draw", "never", "", -1, "debugDraw"},
    {"qf", "qf.Node", "never", "", -1, "node"},
    {"qf", "qf.Scene", "never", "", -1, "scene"},
    {"qf", "qf.GLView", "never", "", -1, "director.getOpenGLView()"},
    {"sp", "sp.SkeletonAnimation", "never", "", -1, "skeleton"},
    {"dragonBones", "dragonBones.Armature", "never", "", -1, "armature"},
};

// A case as the probe script runs it, with a description for failures.
struct Probe {
    // Used in failure messages only; the script never sees it.
    std::string what;
    // Kept outside the script text as well, because the test needs it afterwards to decide whether
    // an argument error is wanted or forbidden.
    std::string kind;
    std::string json;
};

// The result is pasted into the script as an object literal, which is why the keys need no quotes.
// The keys must stay the ones kProbe reads: kind, receiver, member, arguments and result.
std::string probeJson(const std::string& kind, const std::string& receiver, const std::string& member,
                      const Signature& signature)
{
    return "{kind: " + quoted(kind) + ", receiver: " + quoted(receiver) + ", member: " + quoted(member)
           + ", arguments: " + jsonArray(signature.arguments) + ", result: " + quoted(signature.result) + "}";
}

// The functions of the section set apart as never reaching the engine, each a probe.
std::vector<Probe> neverProbes(const ProbeCase& probeCase, const std::string& section)
{
    std::vector<Probe> probes;
    // The line break in front ties the heading to the start of a line. From there the whole rest
    // of the section counts as set apart.
    const size_t apart = section.find("\n### Registered, never reaches");
    // An ASSERT can be used only in a function that returns void, so this one reports with EXPECT
    // and then returns by hand.
    EXPECT_NE(apart, std::string::npos) << probeCase.section << " sets no function apart";
    if (apart == std::string::npos) {
        return probes;
    }
    // Group 2 is the function's name, with or without "static" before it. Lines that are not list
    // items with a call are skipped.
    const std::regex member("^- (static )?`([A-Za-z_$][A-Za-z0-9_$]*)\\(");
    std::istringstream lines(section.substr(apart));
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, member)) {
            // Only this one line is handed over, so the arguments are those of this entry even
            // when the same name stands elsewhere in the section.
            const Signature signature = signatureOf(line, match[2], -1);
            probes.push_back({std::string(probeCase.section) + "." + match[2].str() + " (never)", "never",
                              probeJson("never", probeCase.receiver, match[2], signature)});
        }
    }
    // A heading with no function under it would otherwise add no probe and pass unnoticed.
    EXPECT_FALSE(probes.empty()) << probeCase.section;
    return probes;
}

// Gives the probe script each title with its list of numbers, in the form {"A": [0, 1], "B": [2]}.
// It takes the compiled numbers, so results are judged by what the engine uses and not by what the
// reference prints.
std::string enumerationsJson()
{
    std::map<std::string, std::string> values;
    for (const EnumerationValue& value : kEnumerationValues) {
        // Looking up a new title inserts an empty list, and the reference lets the next line
        // extend it in place.
        std::string& list = values[value.title];
        list += (list.empty() ? "" : ", ") + std::to_string(value.compiled);
    }
    std::string out = "{";
    for (const auto& [title, list] : values) {
        out += (out.size() > 1 ? ", " : "") + quoted(title) + ": [" + list + "]";
    }
    return out + "}";
}

// The output lines between "PROBE i begin" and "PROBE i end ...", and the end line.
std::pair<std::string, std::string> probeOutput(const std::string& output, size_t index)
{
    // The blanks around the number keep the cases apart: "PROBE 1 begin" is not found inside
    // "PROBE 12 begin".
    const std::string begin = "JS: PROBE " + std::to_string(index) + " begin\n";
    const std::string end = "JS: PROBE " + std::to_string(index) + " end ";
    const size_t from = output.find(begin);
    // Searching from the begin line keeps the two markers in order, so the text between them
    // cannot have a negative length.
    const size_t to = output.find(end, from == std::string::npos ? 0 : from);
    if (from == std::string::npos || to == std::string::npos) {
        // This text is not "ok", so a case that was never reached or never came back fails in the
        // test with a clear reason.
        return {"", "(no end)"};
    }
    const size_t lineEnd = output.find('\n', to);
    // The first part leaves out both marker lines and holds what was logged while the case ran.
    // The second is what follows "end ", which is "ok" or the reason, without its line break.
    return {
        output.substr(from + begin.size(), to - from - begin.size()),
        output.substr(to + end.size(), lineEnd == std::string::npos ? std::string::npos : lineEnd - to - end.size())};
}

// Looks for the error in the output because a refused call is expected to return undefined and not
// to throw: the probe script ends a "never" case with "ok" only then. Either of the two messages
// is enough.
bool reportsArgumentError(const std::string& lines)
{
    return lines.find(" : Error processing arguments") != std::string::npos
           || lines.find("): wrong number of arguments: ") != std::string::npos;
}

// Works in three steps: the table and the reference files become a list of probes, one game runs
// them all, and the output is judged by each probe's place in the list.
TEST(ScriptApiReferenceShapesTest, TheGameTakesAndGivesTheShapesTheReferenceGives)
{
    std::map<std::string, ReferenceFile> files;
    std::vector<Probe> probes;
    for (const ProbeCase& probeCase : kCases) {
        // Several rows name the same file, so each one is read and cut into sections only once.
        if (!files.count(probeCase.file)) {
            files[probeCase.file] = loadReference(probeCase.file);
        }
        const auto section = files[probeCase.file].sections.find(probeCase.section);
        ASSERT_NE(section, files[probeCase.file].sections.end())
            << probeCase.file << ".md has no " << probeCase.section;
        // As a std::string it compares by content; comparing the table's const char* with a
        // literal would compare addresses.
        const std::string kind = probeCase.kind;
        if (kind == "never") {
            for (Probe& probe : neverProbes(probeCase, section->second)) {
                // One row can add many probes here, so a probe's index is its place in this list
                // and not the row's place in kCases.
                probes.push_back(probe);
            }
            continue;
        }
        const Signature signature = kind == "value" ? valueOf(section->second, probeCase.member)
                                                    : signatureOf(section->second, probeCase.member, probeCase.count);
        // A missing line fails the test but leaves the other probes to run. Nothing is added to
        // the list, so the numbering has no gap.
        if (!signature.found) {
            ADD_FAILURE() << probeCase.section << " has no line for " << probeCase.member;
            continue;
        }
        probes.push_back({std::string(probeCase.section) + " " + probeCase.member, kind,
                          probeJson(kind, probeCase.receiver, probeCase.member, signature)});
    }
    std::string cases = "var CASES = [\n";
    for (const Probe& probe : probes) {
        // The order of the list becomes the index the script logs. The comma after the last entry
        // adds no element to a script array.
        cases += "    " + probe.json + ",\n";
    }
    cases += "];\n";
    // The order of the pieces matters: kProbe starts running the cases as soon as it is reached,
    // so the enumerations, the shared objects and the cases have to be assigned before it. It ends
    // with close(), which lets the game exit.
    const qf::test::GameRun game
        = qf::test::runScriptGame("var ENUMERATIONS = " + enumerationsJson() + ";\n" + kPrelude + cases + kProbe);
    ASSERT_EQ(game.exitStatus, 0) << game.output;
    for (size_t i = 0; i < probes.size(); ++i) {
        const auto [lines, end] = probeOutput(game.output, i);
        // EXPECT and not ASSERT, so that one run reports every probe that disagrees with its line.
        EXPECT_EQ(end, "ok") << probes[i].what << "\n" << probes[i].json << "\n" << lines;
        if (probes[i].kind == "never") {
            // An undefined result alone proves little, as a function without a result gives the
            // same when it works. The logged message shows that the arguments were refused.
            EXPECT_TRUE(reportsArgumentError(lines)) << probes[i].what << " did not fail with the argument error\n"
                                                     << lines;
        } else {
            // Needed beside "ok" for functions without a result: a setter that refused its
            // arguments would also give undefined, which fits an empty result shape. Only the
            // error logged between the markers gives it away.
            EXPECT_EQ(lines.find("ERROR"), std::string::npos) << probes[i].what << "\n"
                                                              << probes[i].json << "\n"
                                                              << lines;
        }
    }
}

} // namespace
