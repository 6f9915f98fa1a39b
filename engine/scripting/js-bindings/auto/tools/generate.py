#!/usr/bin/env python3
"""Generates the script bindings of the engine's "qf" classes from their descriptions.

Reads every description file (one per class family, descriptions/*.desc) and the module order
(descriptions/module.order), and writes into the output folder:

  jsb_qf_<family>.cpp    the bindings of one family's classes (and, for a family that forms a
                         module of its own, that module's registration)
  jsb_qf_auto.hpp        the class globals and registration functions of every class
  jsb_qf_auto.cpp        registerAllCoreBindings, the module's registrations in order
  jsb_qf_manifest.inc    every bound class and function with the argument counts it accepts (tests)

Each generated binding is one call of a shape of the binding frame (frame/BindingCalls.h) with
one captureless lambda per native candidate; the frame does the checks, conversions and messages.
The description format is documented in descriptions/README.md. Python 3, standard library only.
"""

import argparse
import os
import re
import sys


class DescriptionError(Exception):
    pass


def split_top_level(text, separator):
    """Splits text at separators outside (), <> and {}."""
    parts, depth, current = [], 0, []
    for char in text:
        if char in "(<{":
            depth += 1
        elif char in ")>}":
            depth -= 1
        if char == separator and depth == 0:
            parts.append("".join(current))
            current = []
        else:
            current.append(char)
    parts.append("".join(current))
    return [part.strip() for part in parts if part.strip()]


def decay(cpp_type):
    """The value type a parameter or result is held in: no top-level const, no reference."""
    cpp_type = cpp_type.strip()
    if cpp_type.endswith("&"):
        cpp_type = cpp_type[:-1].strip()
        if cpp_type.startswith("const "):
            cpp_type = cpp_type[len("const "):].strip()
    return cpp_type


def argument_type(cpp_type):
    """The lambda parameter type: `T*!` is an engine object that must not be null."""
    cpp_type = cpp_type.strip()
    if cpp_type.endswith("*!"):
        return "jsb::NonNull<%s>" % cpp_type[:-2].strip()
    return decay(cpp_type)


class Param:
    def __init__(self, text):
        default = None
        pieces = split_top_level(text, "=")
        if len(pieces) == 2:
            text, default = pieces
        elif len(pieces) != 1:
            raise DescriptionError("bad parameter: %s" % text)
        match = re.match(r"^(.*?)([A-Za-z_][A-Za-z0-9_]*)$", text.strip())
        if not match or not match.group(1).strip():
            raise DescriptionError("a parameter needs a type and a name: %s" % text)
        self.type = argument_type(match.group(1))
        self.name = match.group(2)
        self.default = default


class Candidate:
    """One native signature: `RET NAME(PARAMS) [requires COND] [=> EXPR]`."""

    def __init__(self, text):
        expression = None
        if " => " in text:
            text, expression = text.split(" => ", 1)
        requirement = None
        if " requires " in text:
            text, requirement = text.split(" requires ", 1)
        depth, open_at = 0, -1
        for index, char in enumerate(text):
            if char == "<":
                depth += 1
            elif char == ">":
                depth -= 1
            elif char == "(" and depth == 0:
                open_at = index
                break
        if open_at < 0 or not text.rstrip().endswith(")"):
            raise DescriptionError("not a signature: %s" % text)
        head = text[:open_at].strip()
        match = re.match(r"^(.*?)([A-Za-z_][A-Za-z0-9_]*)$", head)
        if not match:
            raise DescriptionError("not a signature: %s" % text)
        self.result = decay(match.group(1)) or "void"
        self.native = match.group(2)
        self.params = [Param(p) for p in split_top_level(text[open_at + 1:text.rstrip().rfind(")")], ",")]
        self.expression = expression.strip() if expression else None
        self.requirement = requirement.strip() if requirement else None
        defaults = [p.default is not None for p in self.params]
        if defaults != sorted(defaults):
            raise DescriptionError("defaults must trail: %s" % text)
        self.required = defaults.count(False)


class Function:
    def __init__(self, script, flags):
        self.script = script
        self.flags = set(flags)
        self.static = "static" in self.flags or "create" in self.flags or "singleton" in self.flags
        self.candidates = []
        self.custom = None  # (binding name, count rule) of a hand-written body
        self.binding = None

    def shape(self):
        if self.custom:
            return self.custom[1]
        if len(self.candidates) > 1 or "overloaded" in self.flags:
            return {"form": "overload", "max": max(len(c.params) for c in self.candidates)}
        candidate = self.candidates[0]
        if candidate.required < len(candidate.params):
            return {"form": "range", "min": candidate.required, "max": len(candidate.params)}
        return {"form": "exact", "count": len(candidate.params)}


class ClassDesc:
    def __init__(self, name, family, module=None):
        self.name = name
        self.family = family
        self.module = module  # None for the "qf" core module, else the name of the family's module
        self.native = "qf::" + name
        self.script = name
        self.parent = None
        self.constructor = None  # None, "default" or the Candidates building the object, one per count
        self.extendable = False
        self.finalizer = False
        self.functions = []  # Function, or the string "ctor" at its place
        self.properties = []  # (name, type, field)

    def prefix(self):
        """The class as its bindings name it after "qf_": the module (but the core's) and the name."""
        return "%s_%s" % (self.module, self.name) if self.module else self.name

    def global_class(self):
        return "jsb_%s%s_class" % ("qf_" if self.module else "", self.prefix())

    def global_proto(self):
        return "jsb_%s%s_proto" % ("qf_" if self.module else "", self.prefix())

    def binding(self, member):
        return "js_qf_%s_%s" % (self.prefix(), member)

    def registration(self):
        return "js_register_qf_%s" % self.prefix()


COUNT_RULE = re.compile(r"^(exact|overload|range)=(\d+)(?:\.\.(\d+))?$")


def parse_count_rule(text):
    match = COUNT_RULE.match(text)
    if not match:
        raise DescriptionError("a hand-written body needs exact=N, overload=MAX or range=MIN..MAX: %s" % text)
    form, first, second = match.group(1), int(match.group(2)), match.group(3)
    if form == "exact":
        return {"form": "exact", "count": first}
    if form == "overload":
        return {"form": "overload", "max": first}
    return {"form": "range", "min": first, "max": int(second)}


def parse_description(path):
    family = os.path.splitext(os.path.basename(path))[0]
    includes, classes = [], []
    current, function, module = None, None, None
    with open(path, encoding="utf-8") as source:
        for number, raw in enumerate(source, 1):
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            try:
                words = line.split()
                keyword = words[0]
                if keyword == "include":
                    includes.append(words[1])
                elif keyword == "module":
                    if classes:
                        raise DescriptionError("module comes before the classes")
                    module = words[1]
                elif keyword == "class":
                    current = ClassDesc(words[1], family, module)
                    classes.append(current)
                    function = None
                elif current is None:
                    raise DescriptionError("%s outside a class" % keyword)
                elif keyword == "native":
                    current.native = words[1]
                elif keyword == "script":
                    current.script = words[1]
                elif keyword == "parent":
                    current.parent = words[1]
                elif keyword == "finalizer":
                    current.finalizer = True
                elif keyword == "ctor":
                    current.extendable = True
                    current.functions.append("ctor")
                elif keyword == "constructor":
                    rest = line.split(None, 1)[1].strip()
                    if rest == "default":
                        current.constructor = "default"
                    else:
                        current.constructor = [Candidate("%s* construct%s" % (current.native, rest))]
                    function = current.constructor
                elif keyword == "prop":
                    name, declaration = line.split(None, 1)[1].split(":", 1)
                    cpp_type, field = declaration.strip().rsplit(None, 1)
                    current.properties.append((name.strip(), decay(cpp_type), field))
                elif keyword == "fn":
                    head, signature = line.split(None, 1)[1].split(":", 1)
                    names = head.split()
                    function = Function(names[0], names[1:])
                    function.candidates.append(Candidate(signature.strip()))
                    current.functions.append(function)
                elif keyword == "|":
                    rest = line.split("|", 1)[1].strip()
                    if isinstance(function, list):
                        function.append(Candidate("%s* construct%s" % (current.native, rest)))
                    elif function is None or function == "default" or function.custom:
                        raise DescriptionError("a candidate line follows a function or a constructor")
                    else:
                        function.candidates.append(Candidate(rest))
                elif keyword == "custom":
                    function = Function(words[1], [w for w in words[2:-2] if w == "static"])
                    function.custom = (words[-2], parse_count_rule(words[-1]))
                    function.binding = words[-2]
                    current.functions.append(function)
                else:
                    raise DescriptionError("unknown line")
            except (DescriptionError, IndexError, ValueError) as error:
                raise DescriptionError("%s:%d: %s" % (path, number, error))
    return family, includes, classes, module


def lambda_text(cls, function, candidate):
    params = []
    if not function.static:
        params.append("%s* self" % cls.native)
    used = (candidate.expression or "") + " " + (candidate.requirement or "")
    params += ["%s%s %s" % ("" if candidate.expression is None or re.search(r"\b%s\b" % p.name, used)
                             else "[[maybe_unused]] ", p.type, p.name) for p in candidate.params]
    call = candidate.expression
    if call is None:
        arguments = ", ".join(p.name for p in candidate.params)
        owner = "self->" if not function.static else cls.native + "::"
        call = "%s%s(%s)" % (owner, candidate.native, arguments)
    result = candidate.result
    if "create" in function.flags:
        result = "jsb::NewObject<%s>" % candidate.result.rstrip("*").strip()
        call = "%s{%s, %s}" % (result, call, cls.global_class())
    elif "singleton" in function.flags:
        result = "jsb::Singleton<%s>" % candidate.result.rstrip("*").strip()
        call = "%s{%s, %s}" % (result, call, cls.global_class())
    if candidate.requirement:
        if result == "void":
            body = "if (!(%s)) { return jsb::refused(); } %s; return jsb::done();" % (candidate.requirement, call)
            result = "jsb::Checked<void>"
        else:
            body = "if (!(%s)) { return jsb::refused<%s>(); } return jsb::done<%s>(%s);" % (
                candidate.requirement, result, result, call)
            result = "jsb::Checked<%s>" % result
    elif result == "void":
        body = "%s;" % call
    else:
        body = "return %s;" % call
    return "+[](%s) -> %s { %s }" % (", ".join(params), result, body)


def body_call(cls, function, site):
    candidates = function.candidates
    lambdas = [lambda_text(cls, function, c) for c in candidates]
    joined = ",\n        ".join(lambdas)
    shape = function.shape()
    if shape["form"] == "overload":
        if function.static:
            return "jsb::staticOverloads(s, %s,\n        %s)" % (site, joined)
        return "jsb::methodOverloads<%s>(s, %s, %s,\n        %s)" % (cls.native, site, cls.global_class(), joined)
    candidate = candidates[0]
    if shape["form"] == "range":
        defaults = ", ".join(p.default for p in candidate.params if p.default is not None)
        if function.static:
            return "jsb::staticDefaults<%d>(s, %s,\n        %s, %s)" % (candidate.required, site, joined, defaults)
        return "jsb::methodDefaults<%d>(s, %s, %s,\n        %s, %s)" % (
            candidate.required, site, cls.global_class(), joined, defaults)
    if function.static:
        return "jsb::staticFunction(s, %s,\n        %s)" % (site, joined)
    return "jsb::method(s, %s, %s,\n        %s)" % (site, cls.global_class(), joined)


def site_text(binding):
    return '{"%s", __FILE__, __LINE__}' % binding


def emit_function(out, cls, function):
    if function.custom:
        out.append("SE_BIND_FUNCTION(%s)" % function.binding)
        out.append("")
        return
    out.append("bool %s(se::State& s)" % function.binding)
    out.append("{")
    out.append("    return %s;" % body_call(cls, function, site_text(function.binding)))
    out.append("}")
    out.append("SE_BIND_FUNCTION(%s)" % function.binding)
    out.append("")


def emit_class(out, cls):
    native = cls.native
    out.append("// %s" % ("qf." + cls.script))
    out.append("")
    for prop_name, prop_type, field in cls.properties:
        for kind in ("get", "set"):
            binding = "%s_%s" % (cls.binding(kind), prop_name)
            out.append("bool %s(se::State& s)" % binding)
            out.append("{")
            if kind == "get":
                out.append("    return jsb::getter(s, %s, %s, +[](%s* self) -> %s { return self->%s; });" % (
                    site_text(binding), cls.global_class(), native, prop_type, field))
            else:
                out.append("    return jsb::setter(s, %s, %s, +[](%s* self, %s value) { self->%s = value; });" % (
                    site_text(binding), cls.global_class(), native, prop_type, field))
            out.append("}")
            out.append("SE_BIND_FUNCTION(%s)" % binding)
            out.append("")
    for function in cls.functions:
        if function != "ctor":
            emit_function(out, cls, function)
    if cls.constructor is not None:
        binding = cls.binding("constructor")
        out.append("bool %s(se::State& s)" % binding)
        out.append("{")
        if cls.constructor == "default":
            out.append("    return jsb::constructDefault<%s>(s);" % native)
        else:
            makers = ["+[](%s) -> %s* { return %s; }" % (", ".join("%s %s" % (p.type, p.name) for p in c.params),
                                                        native, c.expression) for c in cls.constructor]
            shape = "constructFrom" if len(makers) == 1 else "constructOverloads"
            out.append("    return jsb::%s(s, %s,\n        %s);" % (shape, site_text(binding),
                                                                 ",\n        ".join(makers)))
        out.append("}")
        out.append("SE_BIND_CONSTRUCTOR(%s, %s)" % (binding, cls.global_class()))
        out.append("")
    if cls.extendable:
        out.append("bool %s(se::State& s)" % cls.binding("ctor"))
        out.append("{")
        out.append("    return jsb::constructDefault<%s>(s);" % native)
        out.append("}")
        out.append("SE_BIND_SUBCLASS_CONSTRUCTOR(%s, %s)" % (cls.binding("ctor"), cls.global_class()))
        out.append("")
    if cls.finalizer:
        out.append("bool %s(se::State& s)" % cls.binding("finalize"))
        out.append("{")
        out.append("    return jsb::finalizeNative<%s>(s);" % native)
        out.append("}")
        out.append("SE_BIND_FINALIZER(%s)" % cls.binding("finalize"))
        out.append("")

    def table(kind, rows):
        if not rows:
            return "{}"
        out.append("const jsb::%s k%s%s[] = {" % ("PropertyEntry" if kind == "Properties" else "FunctionEntry",
                                                   cls.prefix(), kind))
        out.extend("    %s," % row for row in rows)
        out.append("};")
        out.append("")
        return "jsb::entries(k%s%s)" % (cls.prefix(), kind)

    functions = table("Functions", [
        '{"ctor", SE_CALLBACK(%s)}' % cls.binding("ctor") if f == "ctor" else
        '{"%s", SE_CALLBACK(%s)}' % (f.script, f.binding)
        for f in cls.functions if f == "ctor" or not f.static])
    properties = table("Properties", [
        '{"%s", SE_CALLBACK(%s_%s), SE_CALLBACK(%s_%s)}' % (p, cls.binding("get"), p, cls.binding("set"), p)
        for p, _, _ in cls.properties])
    statics = table("Statics", ['{"%s", SE_CALLBACK(%s)}' % (f.script, f.binding)
                                for f in cls.functions if f != "ctor" and f.static])
    out.append("} // namespace")
    out.append("")
    out.append("bool %s(se::Object* ns)" % cls.registration())
    out.append("{")
    out.append("    static const jsb::ClassSpec spec = {")
    out.append('        "%s",' % cls.script)
    out.append("        &%s," % cls.global_class())
    out.append("        &%s," % cls.global_proto())
    out.append("        %s," % ("&%s" % cls.parent_proto if cls.parent else "nullptr"))
    out.append("        %s," % ("SE_CALLBACK(%s)" % cls.binding("constructor") if cls.constructor else "nullptr"))
    out.append("        %s," % functions)
    out.append("        %s," % properties)
    out.append("        %s," % statics)
    out.append("        %s," % ("SE_CALLBACK(%s)" % cls.binding("finalize") if cls.finalizer else "nullptr"))
    out.append("        registerBindingClassType<%s>," % native)
    out.append("        %s," % ("true" if cls.extendable else "false"))
    out.append("    };")
    out.append("    return jsb::registerClass(ns, spec);")
    out.append("}")
    out.append("")
    out.append("namespace {")
    out.append("")


GENERATED_NOTE = "// Generated by engine/scripting/js-bindings/auto/tools/generate.py from %s; do not edit."


def module_function(module):
    return "register_all_qf_%s" % module


def family_source(family, includes, classes, module):
    out = [GENERATED_NOTE % ("descriptions/%s.desc" % family), ""]
    out.append('#include "jsb_qf_auto.hpp"')
    out.append("")
    frame = ['scripting/js-bindings/frame/BindingCalls.h', 'scripting/script-engine/HelperMacros.h']
    if module:
        frame.append('scripting/js-bindings/frame/BindingModule.h')
    for include in sorted(frame) + includes:
        out.append("#include %s" % (include if include.startswith("<") else '"%s"' % include))
    out.append("")
    out.append("#include <new>")
    out.append("#include <string>")
    out.append("")
    for cls in classes:
        out.append("se::Class* %s = nullptr;" % cls.global_class())
        out.append("se::Object* %s = nullptr;" % cls.global_proto())
    out.append("")
    customs = [f for cls in classes for f in cls.functions if f != "ctor" and f.custom]
    if customs:
        out.append("// Hand-written bodies (irregular/).")
        out.extend("bool %s(se::State& s);" % f.binding for f in customs)
        out.append("")
    out.append("namespace {")
    out.append("")
    for cls in classes:
        emit_class(out, cls)
    if module:
        # A module of its own registers its classes in the order of its description file.
        out.append("const jsb::ClassRegistration kModuleRegistrations[] = {")
        out.extend("    %s," % cls.registration() for cls in classes)
        out.append("};")
        out.append("")
    out.append("} // namespace")
    if module:
        out.append("")
        out.append("bool %s(se::Object* global)" % module_function(module))
        out.append("{")
        out.append('    return jsb::registerModule(global, "qf", kModuleRegistrations);')
        out.append("}")
    return "\n".join(out) + "\n"


def header_source(classes, modules):
    out = [GENERATED_NOTE % "descriptions/*.desc", "", "#pragma once", ""]
    out.append('#include "scripting/script-engine/Class.h"')
    out.append('#include "scripting/script-engine/Object.h"')
    out.append("")
    out.append("// Each class's installed script class and prototype, set by its registration.")
    for cls in classes:
        out.append("extern se::Class* %s;" % cls.global_class())
        out.append("extern se::Object* %s;" % cls.global_proto())
    out.append("")
    out.append("// Class registrations, each taking the \"qf\" namespace object; parents first.")
    for cls in classes:
        out.append("bool %s(se::Object* ns);" % cls.registration())
    out.append("")
    out.append("// The module registrations: each makes sure the global \"qf\" exists and registers its classes.")
    out.append("bool registerAllCoreBindings(se::Object* global);")
    for module in modules:
        out.append("bool %s(se::Object* global);" % module_function(module))
    return "\n".join(out) + "\n"


def module_source(order):
    out = [GENERATED_NOTE % "descriptions/module.order", ""]
    out.append('#include "jsb_qf_auto.hpp"')
    out.append("")
    out.append('#include "scripting/js-bindings/frame/BindingModule.h"')
    out.append("")
    out.append("namespace {")
    out.append("")
    out.append("const jsb::ClassRegistration kCoreRegistrations[] = {")
    out.extend("    js_register_qf_%s," % name for name in order)
    out.append("};")
    out.append("")
    out.append("} // namespace")
    out.append("")
    out.append("bool registerAllCoreBindings(se::Object* global)")
    out.append("{")
    out.append('    return jsb::registerModule(global, "qf", kCoreRegistrations);')
    out.append("}")
    return "\n".join(out) + "\n"


def manifest(classes, order):
    """order: the core module's classes, then those of the other modules."""
    """A C++ table of every bound class and function, for the tests that sweep them."""
    by_name = {cls.name: cls for cls in classes}
    out = [GENERATED_NOTE % "descriptions/*.desc", "", "#pragma once", ""]
    out.append("// Every class of the module in registration order: script name, native class name, parent's")
    out.append("// script name (empty for none), whether script can construct it, whether it is extendable.")
    out.append("struct BoundClass {")
    out.append("    const char* scriptName;")
    out.append("    const char* nativeName;")
    out.append("    const char* parent;")
    out.append("    bool constructor;")
    out.append("    bool extendable;")
    out.append("};")
    out.append("")
    out.append("// Every bound function and property. form: 'e' exactly min arguments, 'r' min to max, 'o' an")
    out.append("// overload set of at most max, 'p' an accessor property.")
    out.append("struct BoundFunction {")
    out.append("    const char* scriptClass;")
    out.append("    const char* name;")
    out.append("    const char* binding;")
    out.append("    bool isStatic;")
    out.append("    char form;")
    out.append("    int min;")
    out.append("    int max;")
    out.append("};")
    out.append("")
    out.append("inline constexpr BoundClass kBoundClasses[] = {")
    for name in order:
        cls = by_name[name]
        parent = by_name[cls.parent].script if cls.parent else ""
        out.append('    {"%s", "%s", "%s", %s, %s},' % (cls.script, cls.name, parent,
                                                     "true" if cls.constructor else "false",
                                                     "true" if cls.extendable else "false"))
    out.append("};")
    out.append("")
    out.append("inline constexpr BoundFunction kBoundFunctions[] = {")
    for name in order:
        cls = by_name[name]
        for prop_name, _, _ in cls.properties:
            out.append('    {"%s", "%s", "%s_%s", false, \'p\', 1, 1},' % (cls.script, prop_name, cls.binding("get"),
                                                                        prop_name))
        for function in cls.functions:
            if function == "ctor":
                continue
            shape = function.shape()
            low = shape.get("count", shape.get("min", 0))
            high = shape.get("count", shape.get("max", 0))
            out.append('    {"%s", "%s", "%s", %s, \'%s\', %d, %d},' % (
                cls.script, function.script, function.binding, "true" if function.static else "false",
                shape["form"][0], low, high))
    out.append("};")
    return "\n".join(out) + "\n"


def read_order(path):
    with open(path, encoding="utf-8") as source:
        return [line.split("#", 1)[0].strip() for line in source if line.split("#", 1)[0].strip()]


def check(classes, order):
    """order: the core module's order; the classes of other modules keep their file order."""
    names = {}
    for cls in classes:
        if cls.name in names:
            raise DescriptionError("class %s is described twice" % cls.name)
        names[cls.name] = cls
        bindings = set()
        for function in cls.functions:
            if function == "ctor":
                continue
            if function.binding is None:
                function.binding = cls.binding(function.candidates[0].native)
            if function.binding in bindings:
                raise DescriptionError("%s: two functions named %s" % (cls.name, function.binding))
            bindings.add(function.binding)
            if function.flags & {"create", "singleton"} and len(function.candidates) != 1:
                raise DescriptionError("%s.%s: a creation or singleton function has one signature"
                                       % (cls.name, function.script))
    core = [cls.name for cls in classes if not cls.module]
    if sorted(order) != sorted(core):
        raise DescriptionError("module.order must list every class of the core module once: %s"
                               % sorted(set(order) ^ set(core)))
    registered = order + [cls.name for cls in classes if cls.module]
    for position, name in enumerate(registered):
        cls = names[name]
        parent = names.get(cls.parent)
        if cls.parent and (parent is None or registered.index(cls.parent) > position
                           or parent.module not in (None, cls.module)):
            raise DescriptionError("%s registers before its parent %s" % (name, cls.parent))
        cls.parent_proto = parent.global_proto() if parent else None
    return registered


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--descriptions", required=True, help="folder of the *.desc files and module.order")
    parser.add_argument("--output", required=True, help="folder the generated files go to")
    args = parser.parse_args()
    try:
        families, classes = [], []
        for entry in sorted(os.listdir(args.descriptions)):
            if entry.endswith(".desc"):
                family = parse_description(os.path.join(args.descriptions, entry))
                families.append(family)
                classes.extend(family[2])
        core_order = read_order(os.path.join(args.descriptions, "module.order"))
        order = check(classes, core_order)
        modules = [family[3] for family in families if family[3]]
    except (DescriptionError, OSError) as error:
        print("generate.py: %s" % error, file=sys.stderr)
        return 1
    os.makedirs(args.output, exist_ok=True)
    for family, includes, family_classes, module in families:
        write_if_changed(os.path.join(args.output, "jsb_qf_%s.cpp" % family),
                         family_source(family, includes, family_classes, module))
    write_if_changed(os.path.join(args.output, "jsb_qf_auto.hpp"), header_source(classes, modules))
    write_if_changed(os.path.join(args.output, "jsb_qf_auto.cpp"),
                     module_source(core_order))
    write_if_changed(os.path.join(args.output, "jsb_qf_manifest.inc"), manifest(classes, order))
    return 0


if __name__ == "__main__":
    sys.exit(main())
