#!/usr/bin/env python3
"""Generates the script bindings of the engine's "qf" classes from their descriptions.

Reads every description file of the core module (one per class family, descriptions/*.desc) and
its order (descriptions/module.order), and writes into the output folder:

  jsb_qf_<family>.cpp    the bindings of one family's classes
  jsb_qf_auto.hpp        the class globals and registration functions of every class
  jsb_qf_auto.cpp        registerAllCoreBindings, the module's registrations in order
  jsb_qf_manifest.inc    every bound class and function with the argument counts it accepts (tests)

Every subfolder descriptions/<module>/ that holds a module.order is a module of its own, registered
separately (register_all_<module>). Its module.order may open with directives that place it: the
script namespace its classes are published on ("namespace qfui"; default "qf"), the prefix of its
binding names and class globals ("prefix qf_ui"; default the folder name), the name of its
registration function ("registration register_all_qf_ui"; default register_all_<folder>) and
whether its numbers must be finite ("numbers finite": every parameter that may carry a number is a
jsb::Finite one, which refuses NaN, the infinities and doubles beyond a float with the argument
error). Its
classes may have parents in the core module or, named "<module>/<Class>", in another module
registered before it. Its bindings and its registration go into jsb_<module>_auto.cpp, its globals
into jsb_<module>_auto.hpp; the manifest lists its classes in kBoundModuleClasses.

Each generated binding is one call of a shape of the binding frame (frame/BindingCalls.h) with
one captureless lambda per native candidate; the frame does the checks, conversions and messages.
The description format is documented in descriptions/README.md. Python 3, standard library only.
"""

import argparse
import os
import re
import sys


CORE_MODULE = "qf"
NAMESPACE = "qf"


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
        text = re.sub(r"\)\s*const\s*$", ")", text.rstrip())  # a const member function binds the same way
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
        # A pointer to a const engine object goes to script as the object itself (the const and
        # non-const forms of an accessor are one script function).
        self.const_result = self.result.startswith("const ") and self.result.endswith("*")
        if self.const_result:
            self.result = self.result[len("const "):].strip()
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


# What a class's finalizer does with the native object when its script object is collected:
# "release" gives back the script object's reference (reference-counted classes, the default of a
# bare `finalizer` line); "deletes" deletes the native object when, and only when, a script
# constructor of the class made it (classes without reference counting); "keeps" unbinds the script
# object and never touches the native object (objects the engine owns); "calls F" runs F, a
# hand-written `bool F(se::State&)`, once the script object is unbound (objects the engine owns whose
# lifetime depends on their script object).
FINALIZER_KINDS = ("release", "deletes", "keeps", "calls")


class ClassDesc:
    def __init__(self, name, family, module, prefix):
        self.name = name
        self.family = family
        self.module = module
        # The prefix of the binding names and class globals (the core module's is "qf").
        self.prefix = prefix
        self.native = "qf::" + name
        self.script = name
        self.parent = None
        self.constructor = None  # None, "default" or the Candidates building the object, one per count
        self.extendable = False
        # For a node class that `new` leaves unready: the script names of the initialising functions
        # (its own or inherited), and what `new` alone gives (descriptions/README.md).
        self.uninitialised = None
        # For a class `new` leaves ready: what it gives (the reference's words).
        self.ready = None
        self.finalizer = None  # None or one of FINALIZER_KINDS
        self.finalizer_step = None  # the function a "calls" finalizer runs
        self.functions = []  # Function, or the string "ctor" at its place
        self.properties = []  # (name, type, field)
        self.parent_desc = None  # set by check()
        self.namespace = NAMESPACE  # the module's script namespace, set by load_module()

    def global_name(self):
        """The class's part of its globals' names: the core module's classes keep the bare name."""
        return self.name if self.module == CORE_MODULE else "%s_%s" % (self.prefix, self.name)

    def global_class(self):
        return "jsb_%s_class" % self.global_name()

    def global_proto(self):
        return "jsb_%s_proto" % self.global_name()

    def binding(self, member):
        return "js_%s_%s_%s" % (self.prefix, self.name, member)

    def registration(self):
        return "js_register_%s_%s" % (self.prefix, self.name)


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


def parse_description(path, module, prefix):
    family = os.path.splitext(os.path.basename(path))[0]
    includes, classes = [], []
    current, function = None, None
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
                elif keyword == "class":
                    current = ClassDesc(words[1], family, module, prefix)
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
                    kind = words[1] if len(words) > 1 else "release"
                    if kind not in FINALIZER_KINDS:
                        raise DescriptionError("a finalizer is one of %s" % ", ".join(FINALIZER_KINDS))
                    if (kind == "calls") != (len(words) == 3):
                        raise DescriptionError("a finalizer names the function it calls after `calls`, and only then")
                    current.finalizer = kind
                    current.finalizer_step = words[2] if kind == "calls" else None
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
                elif keyword == "uninitialised":
                    names, gives = line.split(None, 1)[1].split(":", 1)
                    current.uninitialised = ([name.strip() for name in names.split(",")], gives.strip())
                elif keyword == "ready":
                    current.ready = line.split(":", 1)[1].strip()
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
    return family, includes, classes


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
        if candidate.const_result and not function.static:
            # The const form of a const/non-const pair.
            owner = "static_cast<const %s*>(self)->" % cls.native
        call = "%s%s(%s)" % (owner, candidate.native, arguments)
    result = candidate.result
    readying = cls.uninitialised[0] if cls.uninitialised else []
    if (not function.static and (function.script.startswith("init") or function.script in readying)
            and result in ("bool", "void")):
        # A node or action initialised through script has nothing left to tell (setUninitialisedNotice).
        call = "jsb::initialised(self, %s)" % call if result == "bool" else "%s; jsb::initialised(self, true)" % call
    if candidate.const_result:
        call = "const_cast<%s>(%s)" % (result, call)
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


def construct_call(cls, binding):
    """The frame call that builds the native object from the constructor's signatures (or the default
    one) and binds it to the script object."""
    native = cls.native
    candidates = ([Candidate("%s* construct() => new (std::nothrow) %s()" % (native, native))]
                  if cls.constructor == "default" else cls.constructor)
    # A native object a script constructor makes is recorded as the script object's own when the
    # finalizer deletes what script made.
    wrap = "jsb::ownedByScript(%s)" if cls.finalizer == "deletes" else "%s"
    # Without arguments, a class that `new` leaves unready makes a node that says so when drawn.
    unready = "jsb::awaitingInit(%%s, %s)" % notice_name(cls) if cls.uninitialised else "%s"
    makers = ["+[](%s) -> %s* { return %s; }" % (", ".join("%s %s" % (p.type, p.name) for p in c.params),
                                                native, wrap % (unready if not c.params else "%s") % c.expression)
              for c in candidates]
    shape = "constructFrom" if len(makers) == 1 else "constructOverloads"
    return "jsb::%s(s, %s,\n        %s)" % (shape, site_text(binding), ",\n        ".join(makers))


def notice_name(cls):
    return "k%sUninitialised" % cls.name


def uninitialised_notice(cls):
    """The line a node of the class made with `new` logs when it is drawn before an initialisation, or
    an action of it when it is run before one (and is not run)."""
    inits, gives = cls.uninitialised
    title = "%s.%s" % (cls.namespace, cls.script)
    creates = [f.script for f in cls.functions if f != "ctor" and f.static and f.script.startswith("create")]
    text = "%s made with new is not initialised (it %s)%s: call %s after new" % (
        title, gives.replace("`", ""), ", so it is not run" if is_action(cls) else "",
        " or ".join("%s()" % name if name == "init" else name for name in inits))
    if creates:
        text += ", or make it with %s.%s(...)" % (title, creates[0])
    return text


def emit_class(out, cls):
    native, name = cls.native, cls.name
    out.append("// %s.%s" % (cls.namespace, cls.script))
    out.append("")
    if cls.uninitialised:
        out.append('const char %s[] = "%s";' % (notice_name(cls), uninitialised_notice(cls).replace("\\", "\\\\")
                                                 .replace('"', '\\"')))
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
        if cls.uninitialised and cls.constructor == "default":
            out.append("    return jsb::constructAwaitingInit<%s>(s, %s);" % (native, notice_name(cls)))
        elif cls.constructor == "default" and cls.finalizer != "deletes":
            out.append("    return jsb::constructDefault<%s>(s);" % native)
        else:
            out.append("    return %s;" % construct_call(cls, binding))
        out.append("}")
        out.append("SE_BIND_CONSTRUCTOR(%s, %s)" % (binding, cls.global_class()))
        out.append("")
    if cls.extendable:
        out.append("bool %s(se::State& s)" % cls.binding("ctor"))
        out.append("{")
        if isinstance(cls.constructor, list):
            # "ctor" builds the native object from the same signatures as the script constructor; an
            # object that already carries one keeps it.
            out.append("    if (s.thisObject()->getPrivateData()) {")
            out.append("        return true;")
            out.append("    }")
            out.append("    return %s;" % construct_call(cls, cls.binding("ctor")))
        elif cls.uninitialised:
            out.append("    return jsb::constructAwaitingInit<%s>(s, %s);" % (native, notice_name(cls)))
        else:
            out.append("    return jsb::%s<%s>(s);" % (
                "constructDefaultOwned" if cls.finalizer == "deletes" else "constructDefault", native))
        out.append("}")
        out.append("SE_BIND_SUBCLASS_CONSTRUCTOR(%s, %s)" % (cls.binding("ctor"), cls.global_class()))
        out.append("")
    if cls.finalizer:
        out.append("bool %s(se::State& s)" % cls.binding("finalize"))
        out.append("{")
        out.append("    return %s;" % {"release": "jsb::finalizeNative<%s>(s)" % native,
                                         "deletes": "jsb::finalizeOwnedByScript<%s>(s)" % native,
                                         "keeps": "jsb::finalizeKept(s)",
                                         "calls": "%s(s)" % cls.finalizer_step}[cls.finalizer])
        out.append("}")
        out.append("SE_BIND_FINALIZER(%s)" % cls.binding("finalize"))
        out.append("")

    def table(kind, rows):
        if not rows:
            return "{}"
        out.append("const jsb::%s k%s%s[] = {" % ("PropertyEntry" if kind == "Properties" else "FunctionEntry",
                                                   name, kind))
        out.extend("    %s," % row for row in rows)
        out.append("};")
        out.append("")
        return "jsb::entries(k%s%s)" % (name, kind)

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
    out.append("        %s," % ("&" + cls.parent_desc.global_proto() if cls.parent_desc else "nullptr"))
    out.append("        %s," % ("SE_CALLBACK(%s)" % cls.binding("constructor") if cls.constructor else "nullptr"))
    out.append("        %s," % functions)
    out.append("        %s," % properties)
    out.append("        %s," % statics)
    out.append("        %s," % ("SE_CALLBACK(%s)" % cls.binding("finalize") if cls.finalizer else "nullptr"))
    out.append("        registerBindingClassType<%s>," % native)
    out.append("        %s," % ("true" if cls.extendable else "false"))
    if cls.namespace != NAMESPACE:
        out.append('        "%s",' % cls.namespace)
    out.append("    };")
    out.append("    return jsb::registerClass(ns, spec);")
    out.append("}")
    out.append("")
    out.append("namespace {")
    out.append("")


GENERATED_NOTE = "// Generated by engine/scripting/js-bindings/auto/tools/generate.py from %s; do not edit."


class Module:
    """The classes one module registration installs, described in one folder."""

    def __init__(self, name):
        self.name = name
        self.families = []  # (family, includes, classes) per description file
        self.classes = []
        self.order = []
        # Where the module goes (directives of its module.order).
        self.namespace = NAMESPACE
        self.prefix = name
        self.registration_name = "registerAllCoreBindings" if name == CORE_MODULE else "register_all_%s" % name
        self.finite_numbers = False

    def header(self):
        return "jsb_%s_auto.hpp" % self.name

    def registration(self):
        return self.registration_name

    def ordered_classes(self):
        by_name = {cls.name: cls for cls in self.classes}
        return [by_name[name] for name in self.order]


IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")

# Parameter types that carry no number: engine objects, the frame's own argument kinds, booleans
# and strings.
NUMBERLESS_TYPES = ("bool", "std::string")


def require_finite_numbers(cls):
    """Makes every parameter that may carry a number (numbers, enumerations, records) of the class's
    functions and constructors a jsb::Finite one, refusing NaN, the infinities and doubles beyond a
    float."""
    signatures = [c for f in cls.functions if f != "ctor" for c in f.candidates]
    if isinstance(cls.constructor, list):
        signatures += cls.constructor
    for candidate in signatures:
        for param in candidate.params:
            if not (param.type.endswith("*") or param.type.startswith("jsb::") or param.type in NUMBERLESS_TYPES):
                param.type = "jsb::Finite<%s>" % param.type


def load_module(name, folder):
    module = Module(name)
    order_path = os.path.join(folder, "module.order")
    directives, module.order = read_order(order_path)
    for keyword, value in directives:
        if name == CORE_MODULE:
            raise DescriptionError("%s: the core module takes no directives" % order_path)
        if not IDENTIFIER.match(value):
            raise DescriptionError("%s: %s needs an identifier, not %s" % (order_path, keyword, value))
        if keyword == "namespace":
            module.namespace = value
        elif keyword == "prefix":
            module.prefix = value
        elif keyword == "numbers":
            if value != "finite":
                raise DescriptionError("%s: numbers takes only finite, not %s" % (order_path, value))
            module.finite_numbers = True
        else:
            module.registration_name = value
    for entry in sorted(os.listdir(folder)):
        if entry.endswith(".desc"):
            family = parse_description(os.path.join(folder, entry), name, module.prefix)
            for cls in family[2]:
                cls.namespace = module.namespace
                if module.finite_numbers:
                    require_finite_numbers(cls)
            module.families.append(family)
            module.classes.extend(family[2])
    return module


def bindings_source(note, header, includes, classes, registration=None):
    """The globals and bindings of classes, and the module registration when one is given."""
    out = [GENERATED_NOTE % note, ""]
    out.append('#include "%s"' % header)
    # The headers of other modules whose prototypes are parents here.
    for parent_module in sorted({cls.parent_desc.module for cls in classes
                                 if cls.parent_desc and cls.parent_desc.module != cls.module}):
        out.append('#include "jsb_%s_auto.hpp"' % parent_module)
    out.append("")
    for include in ['scripting/js-bindings/frame/BindingCalls.h', 'scripting/script-engine/HelperMacros.h'] + includes:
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
    if registration:
        out.extend(registration_lines(registration))
    else:
        out.append("} // namespace")
    return "\n".join(out) + "\n"


def header_source(module):
    note = "descriptions/*.desc" if module.name == CORE_MODULE else "descriptions/%s/*.desc" % module.name
    out = [GENERATED_NOTE % note, "", "#pragma once", ""]
    out.append('#include "scripting/script-engine/Class.h"')
    out.append('#include "scripting/script-engine/Object.h"')
    out.append("")
    out.append("// Each class's installed script class and prototype, set by its registration.")
    for cls in module.classes:
        out.append("extern se::Class* %s;" % cls.global_class())
        out.append("extern se::Object* %s;" % cls.global_proto())
    out.append("")
    out.append("// Class registrations, each taking the \"%s\" namespace object; parents first." % module.namespace)
    for cls in module.classes:
        out.append("bool %s(se::Object* ns);" % cls.registration())
    out.append("")
    out.append("// The module registration: makes sure the global \"%s\" exists and registers every class." % module.namespace)
    out.append("bool %s(se::Object* global);" % module.registration())
    return "\n".join(out) + "\n"


def registration_lines(module):
    """The module registration: the class registrations in the module's order, from inside an
    anonymous namespace."""
    out = ["const jsb::ClassRegistration kRegistrations[] = {"]
    out.extend("    %s," % cls.registration() for cls in module.ordered_classes())
    out.append("};")
    out.append("")
    out.append("} // namespace")
    out.append("")
    out.append("bool %s(se::Object* global)" % module.registration())
    out.append("{")
    out.append('    return jsb::registerModule(global, "%s", kRegistrations);' % module.namespace)
    out.append("}")
    return out


def core_module_source(module):
    out = [GENERATED_NOTE % "descriptions/module.order", ""]
    out.append('#include "%s"' % module.header())
    out.append("")
    out.append('#include "scripting/js-bindings/frame/BindingModule.h"')
    out.extend(["", "namespace {", ""])
    out.extend(registration_lines(module))
    return "\n".join(out) + "\n"


def module_source(module):
    """A module besides the core one: its bindings and its registration in one source."""
    includes = ["scripting/js-bindings/frame/BindingModule.h"]
    for _, family_includes, _ in module.families:
        includes.extend(include for include in family_includes if include not in includes)
    return bindings_source("descriptions/%s/" % module.name, module.header(), includes,
                           module.ordered_classes(), module)


def manifest(core, others):
    """A C++ table of every bound class and function, for the tests that sweep them."""
    modules = [core] + others
    out = [GENERATED_NOTE % "descriptions/*.desc", "", "#pragma once", ""]
    out.append("// Every class of a module in registration order: script name, native class name, parent's")
    out.append("// script name (empty for none), whether script can construct it, whether it is extendable.")
    out.append("struct BoundClass {")
    out.append("    const char* scriptName;")
    out.append("    const char* nativeName;")
    out.append("    const char* parent;")
    out.append("    bool constructor;")
    out.append("    bool extendable;")
    out.append("    const char* scriptNamespace;")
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
    out.append("    const char* scriptNamespace;")
    out.append("};")
    out.append("")
    def class_table(array, classes):
        if not classes:
            return
        out.append("inline constexpr BoundClass %s[] = {" % array)
        for cls in classes:
            parent = cls.parent_desc.script if cls.parent_desc else ""
            out.append('    {"%s", "%s", "%s", %s, %s, "%s"},' % (cls.script, cls.name, parent,
                                                               "true" if cls.constructor else "false",
                                                               "true" if cls.extendable else "false",
                                                               cls.namespace))
        out.append("};")
        out.append("")

    class_table("kBoundClasses", core.ordered_classes())
    out.append("// The classes of the modules besides the core one, module by module.")
    class_table("kBoundModuleClasses", [cls for module in others for cls in module.ordered_classes()])
    out.append("// The functions of every module.")
    out.append("inline constexpr BoundFunction kBoundFunctions[] = {")
    for cls in [cls for module in modules for cls in module.ordered_classes()]:
        for prop_name, _, _ in cls.properties:
            out.append('    {"%s", "%s", "%s_%s", false, \'p\', 1, 1, "%s"},' % (
                cls.script, prop_name, cls.binding("get"), prop_name, cls.namespace))
        for function in cls.functions:
            if function == "ctor":
                continue
            shape = function.shape()
            low = shape.get("count", shape.get("min", 0))
            high = shape.get("count", shape.get("max", 0))
            out.append('    {"%s", "%s", "%s", %s, \'%s\', %d, %d, "%s"},' % (
                cls.script, function.script, function.binding, "true" if function.static else "false",
                shape["form"][0], low, high, cls.namespace))
    out.append("};")
    return "\n".join(out) + "\n"


MODULE_DIRECTIVES = ("namespace", "prefix", "registration", "numbers")


def read_order(path):
    """The directives ((keyword, value) pairs) and the class names of a module.order."""
    directives, order = [], []
    with open(path, encoding="utf-8") as source:
        for raw in source:
            words = raw.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] in MODULE_DIRECTIVES:
                if len(words) != 2 or order:
                    raise DescriptionError("%s: a directive (%s VALUE) comes before the classes" % (path, words[0]))
                directives.append((words[0], words[1]))
            elif len(words) == 1:
                order.append(words[0])
            else:
                raise DescriptionError("%s: not a class name: %s" % (path, raw.strip()))
    return directives, order


def find_parent(cls, names, modules):
    """The description of cls's parent: "<module>/<Class>" names another module's class; a bare
    name is a class of cls's own module, else of the core module."""
    if "/" in cls.parent:
        module, name = cls.parent.split("/", 1)
        return names.get((module, name))
    return names.get((cls.module, cls.parent)) or names.get((CORE_MODULE, cls.parent))


def check(modules):
    """Every class described once per module with distinct bindings, every module's order complete,
    every parent registered before its subclasses: earlier in its own module, or in another module
    (the core module, or one the application registers earlier)."""
    names = {}
    prefixes = {}
    for module in modules:
        if module.prefix in prefixes:
            raise DescriptionError("modules %s and %s share the prefix %s"
                                   % (prefixes[module.prefix], module.name, module.prefix))
        prefixes[module.prefix] = module.name
        for cls in module.classes:
            if (module.name, cls.name) in names:
                raise DescriptionError("class %s is described twice" % cls.name)
            names[(module.name, cls.name)] = cls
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
    for module in modules:
        order = module.order
        if sorted(order) != sorted(cls.name for cls in module.classes):
            raise DescriptionError("the order of module %s must list each of its classes once: %s"
                                   % (module.name, sorted(set(order) ^ {cls.name for cls in module.classes})))
        for position, name in enumerate(order):
            cls = names[(module.name, name)]
            parent = find_parent(cls, names, modules) if cls.parent else None
            if cls.parent and (parent is None or not (
                    (parent.module != module.name and module.name != CORE_MODULE)
                    or (parent.module == module.name and order.index(parent.name) < position))):
                raise DescriptionError("%s registers before its parent %s" % (name, cls.parent))
            cls.parent_desc = parent
    for module in modules:
        for cls in module.classes:
            check_new_alone(cls)


def descends_from(cls, native):
    while cls:
        if cls.native == native:
            return True
        cls = cls.parent_desc
    return False


def is_node(cls):
    return descends_from(cls, "qf::Node")


def is_action(cls):
    return descends_from(cls, "qf::Action")


def check_new_alone(cls):
    """A node class that `new` builds without arguments says what that gives: `uninitialised` (with
    the functions that make it ready, its own or its parents') or `ready`, one of them."""
    without_arguments = cls.constructor == "default" or any(not c.params for c in cls.constructor or [])
    if cls.uninitialised and cls.ready:
        raise DescriptionError("%s: `uninitialised` or `ready`, not both" % cls.name)
    if (cls.uninitialised or cls.ready) and not without_arguments:
        raise DescriptionError("%s: `uninitialised` and `ready` need a constructor without arguments" % cls.name)
    if without_arguments and is_node(cls) and not (cls.uninitialised or cls.ready):
        raise DescriptionError("%s: a node class `new` makes without arguments says what that gives: "
                               "`uninitialised` or `ready`" % cls.name)
    if cls.uninitialised:
        check_uninitialised(cls)


def check_uninitialised(cls):
    """An `uninitialised` line is for a node or an action class (what carries the notice), and names
    functions the class or one of its parents has."""
    if not (is_node(cls) or is_action(cls)):
        raise DescriptionError("%s: `uninitialised` is for node and action classes" % cls.name)
    known = set()
    ancestor = cls
    while ancestor:
        known |= {f.script for f in ancestor.functions if f != "ctor" and not f.static}
        ancestor = ancestor.parent_desc
    unknown = [name for name in cls.uninitialised[0] if name not in known]
    if unknown:
        raise DescriptionError("%s: `uninitialised` names no function of it: %s" % (cls.name, ", ".join(unknown)))


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def load_modules(folder):
    """The core module described in folder and the modules of its subfolders."""
    core = load_module(CORE_MODULE, folder)
    others = []
    for entry in sorted(os.listdir(folder)):
        module_folder = os.path.join(folder, entry)
        if os.path.isfile(os.path.join(module_folder, "module.order")):
            if not re.match(r"^[a-z][a-z0-9_]*$", entry) or entry == CORE_MODULE:
                raise DescriptionError("%s: a module folder is named in lower case, not %s" % (module_folder, CORE_MODULE))
            others.append(load_module(entry, module_folder))
    return core, others


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--descriptions", required=True,
                        help="folder of the *.desc files and module.order (and of the other modules' folders)")
    parser.add_argument("--output", required=True, help="folder the generated files go to")
    parser.add_argument("--extra-modules",
                        help="a folder of module subfolders generated on their own (for example a test module); "
                             "their parents may be any class of --descriptions, which are not generated again")
    args = parser.parse_args()
    try:
        core, others = load_modules(args.descriptions)
        extra = []
        if args.extra_modules:
            for entry in sorted(os.listdir(args.extra_modules)):
                module_folder = os.path.join(args.extra_modules, entry)
                if os.path.isfile(os.path.join(module_folder, "module.order")):
                    extra.append(load_module(entry, module_folder))
        check([core] + others + extra)
    except (DescriptionError, OSError) as error:
        print("generate.py: %s" % error, file=sys.stderr)
        return 1
    os.makedirs(args.output, exist_ok=True)
    if args.extra_modules:
        for module in extra:
            write_if_changed(os.path.join(args.output, module.header()), header_source(module))
            write_if_changed(os.path.join(args.output, "jsb_%s_auto.cpp" % module.name), module_source(module))
        return 0
    for family, includes, family_classes in core.families:
        write_if_changed(os.path.join(args.output, "jsb_qf_%s.cpp" % family),
                         bindings_source("descriptions/%s.desc" % family, core.header(), includes, family_classes))
    write_if_changed(os.path.join(args.output, core.header()), header_source(core))
    write_if_changed(os.path.join(args.output, "jsb_qf_auto.cpp"), core_module_source(core))
    for module in others:
        write_if_changed(os.path.join(args.output, module.header()), header_source(module))
        write_if_changed(os.path.join(args.output, "jsb_%s_auto.cpp" % module.name), module_source(module))
    write_if_changed(os.path.join(args.output, "jsb_qf_manifest.inc"), manifest(core, others))
    return 0


if __name__ == "__main__":
    sys.exit(main())
