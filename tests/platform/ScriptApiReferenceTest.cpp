// The script API reference that the build writes (docs/script-api in the build tree) names what the
// running game registers: every class of every namespace with every function and value of the
// class and of its prototype, every function, object and value of each namespace; and every class
// or object it names (its sections but the namespace's functions, values and enumerations) is one
// the game has.

#include "platform/ScriptApiReference.h"

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qf::test::loadReference;
using qf::test::ReferenceFile;

// The names a bare JavaScriptCore context has on its global object, as a JSON array: the
// language's own, which the reference does not describe.
std::string builtinGlobalNames()
{
    JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
    JSStringRef script = JSStringCreateWithUTF8CString("JSON.stringify(Object.getOwnPropertyNames(globalThis))");
    JSValueRef result = JSEvaluateScript(context, script, nullptr, nullptr, 0, nullptr);
    JSStringRelease(script);
    std::string names = "[]";
    if (result) {
        JSStringRef text = JSValueToStringCopy(context, result, nullptr);
        if (text) {
            std::vector<char> buffer(JSStringGetMaximumUTF8CStringSize(text));
            JSStringGetUTF8CString(text, buffer.data(), buffer.size());
            names = buffer.data();
            JSStringRelease(text);
        }
    }
    JSGlobalContextRelease(context);
    return names;
}

// Logs one line "API <kind> <path> <member> <member> ..." for everything the game adds to the global
// object, to the namespace objects on it and to the plain objects in those. A class the engine
// registers is a function whose own "prototype" is fixed (a script function's is writable).
const char* const kWalker = R"JS(
var FUNCTION_OWN = ['prototype', 'length', 'name', 'arguments', 'caller'];
function ownNames(object, skipped) {
    return Object.getOwnPropertyNames(object).filter(function (name) { return skipped.indexOf(name) < 0; });
}
function read(object, name) {
    try { return object[name]; } catch (error) { return undefined; }
}
function isEngineClass(value) {
    var prototype = typeof value === 'function' ? Object.getOwnPropertyDescriptor(value, 'prototype') : undefined;
    return prototype !== undefined && !prototype.writable;
}
function report(kind, path, members) {
    log('API ' + kind + ' ' + path + (members.length ? ' ' + members.join(' ') : ''));
}
function walk(prefix, object, depth) {
    ownNames(object, []).forEach(function (name) {
        if (depth === 0 && BUILTINS.indexOf(name) >= 0) {
            return;
        }
        var value = read(object, name);
        var path = prefix + name;
        if (isEngineClass(value)) {
            var proto = value.prototype || {};
            var statics = ownNames(value, FUNCTION_OWN.concat(['constructor']));
            report('class', path, statics.concat(ownNames(proto, ['constructor'])));
        } else if (typeof value === 'function') {
            report('function', path, ownNames(value, FUNCTION_OWN));
        } else if (typeof value === 'object' && value !== null && value !== globalThis && !Array.isArray(value)) {
            report('object', path, ownNames(value, []));
            if (depth < 2) {
                walk(path + '.', value, depth + 1);
            }
        } else {
            report('value', path, []);
        }
    });
}
walk('', globalThis, 0);
log('API end');
close();
)JS";

struct Item {
    std::string kind;
    std::string path;
    std::vector<std::string> members;
};

std::vector<Item> parseInventory(const std::string& output)
{
    std::vector<Item> items;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::string prefix = "JS: API ";
        if (line.compare(0, prefix.size(), prefix) != 0 || line == "JS: API end") {
            continue;
        }
        std::istringstream words(line.substr(prefix.size()));
        Item item;
        words >> item.kind >> item.path;
        for (std::string member; words >> member;) {
            item.members.push_back(member);
        }
        items.push_back(item);
    }
    return items;
}

// A function shows as `name(…)`, a property or value as `name`.
bool names(const std::string& text, const std::string& name)
{
    return text.find("`" + name + "(") != std::string::npos || text.find("`" + name + "`") != std::string::npos;
}

TEST(ScriptApiReferenceTest, TheReferenceNamesEverythingTheRunningGameRegisters)
{
    // In a function of its own, so that the walk adds nothing to what it walks.
    const qf::test::GameRun game = qf::test::runScriptGame("(function () {\nvar BUILTINS = " + builtinGlobalNames()
                                                           + ";\n" + kWalker + "})();\n");
    ASSERT_EQ(game.exitStatus, 0) << game.output;
    const std::string& output = game.output;
    ASSERT_NE(output.find("JS: API end"), std::string::npos) << output;
    const std::vector<Item> items = parseInventory(output);

    // The namespaces: the global objects that have a reference file of their own.
    std::map<std::string, ReferenceFile> files;
    files["global"] = loadReference("global");
    ASSERT_TRUE(files["global"].exists) << "no reference in " << QF_SCRIPT_API_DIR;
    for (const Item& item : items) {
        if (item.kind == "object" && item.path.find('.') == std::string::npos) {
            ReferenceFile file = loadReference(item.path);
            if (file.exists) {
                files[item.path] = file;
            }
        }
    }

    std::vector<std::string> missing;
    std::set<std::string> registered;
    std::map<std::string, int> classesByNamespace;
    for (const Item& item : items) {
        // What a path is documented under: a namespace's own member in the namespace's file, a
        // global one in global.md. Deeper paths are members of an object, checked with it.
        const size_t dot = item.path.find('.');
        const std::string head = item.path.substr(0, dot);
        const bool isNamespace = files.count(head) && head != "global";
        if ((dot == std::string::npos && isNamespace) || (dot != std::string::npos && !isNamespace)
            || (dot != std::string::npos && item.path.find('.', dot + 1) != std::string::npos)) {
            continue;
        }
        const std::string namespaceName = isNamespace ? head : "global";
        const ReferenceFile& file = files[namespaceName];
        const std::string& title = item.path;
        registered.insert(title);
        if (item.kind == "class") {
            ++classesByNamespace[namespaceName];
        }
        const auto section = file.sections.find(title);
        if (item.kind == "class" || item.kind == "object") {
            if (section == file.sections.end()) {
                missing.push_back(namespaceName + ".md has no section \"## " + title + "\" for the " + item.kind);
                continue;
            }
            for (const std::string& member : item.members) {
                if (!names(section->second, member)) {
                    missing.push_back(namespaceName + ".md, " + title + ": " + member);
                }
            }
        } else if (section == file.sections.end()
                   && !names(file.text, item.path.substr(dot == std::string::npos ? 0 : dot + 1))) {
            missing.push_back(namespaceName + ".md: the " + item.kind + " " + item.path);
        }
    }
    std::string list;
    for (const std::string& line : missing) {
        list += "\n  " + line;
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " names the reference lacks:" << list;

    // The engine's namespaces and their classes were found (the walk saw the game's API).
    for (const char* namespaceName : {"global", "qf", "qfui", "sp", "dragonBones", "b2", "jsb", "sdkbox"}) {
        EXPECT_GT(classesByNamespace[namespaceName], 0) << namespaceName;
    }
    EXPECT_TRUE(files.count("gl") && files.count("sys"));

    // Every class or object the reference describes is one the game has.
    for (const auto& [namespaceName, file] : files) {
        for (const auto& section : file.sections) {
            if (section.first != "Functions" && section.first != "Values" && section.first != "Enumerations") {
                EXPECT_TRUE(registered.count(section.first)) << namespaceName << ".md describes " << section.first
                                                             << ", which the running game does not have";
            }
        }
    }
}

} // namespace
