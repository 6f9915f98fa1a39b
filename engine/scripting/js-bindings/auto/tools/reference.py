#!/usr/bin/env python3
"""Writes the script API reference: one Markdown file per script namespace.

Reads the class descriptions the binding generator reads (generate.py: the engine's modules and the
extra modules, such as the ad plug-ins), and the description of the script API written by hand
(the hand-written bindings, the global functions and what the sample bundle's boot scripts add),
and writes into the output folder:

  <namespace>.md   every class of the namespace with how script gets one, its parent, and every
                   function with the shape of its arguments and result; the namespace's own
                   functions, objects and values ("global.md" for the global object)
  README.md        the namespaces, one line each

The hand-written description's format is documented in its own first lines. Python 3, standard
library only.
"""

import argparse
import os
import re
import sys

# The reader is imported from the source tree, which the build leaves untouched: no bytecode cache.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402  (the descriptions' reader)


GLOBAL = "global"

# How script values stand for native types: the shape a reader writes or gets.
TYPE_SHAPES = {
    "void": "",
    "bool": "boolean",
    "float": "number",
    "double": "number",
    "GLfloat": "number",
    "int": "integer",
    "int8_t": "integer",
    "int16_t": "integer",
    "int32_t": "integer",
    "long": "integer",
    "ssize_t": "integer",
    "GLint": "integer",
    "unsigned int": "integer ≥ 0",
    "unsigned long": "integer ≥ 0",
    "uint8_t": "integer ≥ 0",
    "uint16_t": "integer ≥ 0",
    "uint32_t": "integer ≥ 0",
    "std::size_t": "integer ≥ 0",
    "size_t": "integer ≥ 0",
    "GLuint": "integer ≥ 0",
    "std::string": "string",
    "qf::Vec2": "{x, y}",
    "qf::Vec3": "{x, y, z}",
    "qf::Size": "{width, height}",
    "qf::Rect": "{x, y, width, height}",
    "qf::Color3B": "{r, g, b} (0–255)",
    "qf::Color4B": "{r, g, b, a} (0–255)",
    "qf::Color4F": "{r, g, b, a} (0–255)",
    "qf::BlendFunc": "{src, dst}",
    "qf::AffineTransform": "{a, b, c, d, tx, ty}",
    "qf::Mat4": "array of 16 numbers",
    "qf::Acceleration": "{x, y, z, timestamp}",
    "qf::FontDefinition": "{fontName, fontSize, textAlign, verticalAlign, fillStyle, boundingWidth, boundingHeight, "
                          "shadowEnabled, shadowOffsetX, shadowOffsetY, shadowBlur, shadowOpacity, strokeEnabled, "
                          "strokeStyle, lineWidth, strokeAlpha}",
    "qf::TTFConfig": "{fontFilePath, fontSize, outlineSize, glyphs, customGlyphs, distanceFieldEnable}",
    "qf::Value": "any value",
    "qf::ValueMap": "object of values",
    "qf::ValueMapIntKey": "object of values under integer keys",
    "qf::ValueVector": "array of values",
    "qf::Data": "Uint8Array",
    "qf::Uniform": "{location, size, type, name}",
    "qf::VertexAttrib": "{index, size, type, name}",
    "qf::extension::ManifestAsset": "{md5, path, compressed, size, downloadState}",
    "b2Vec2": "{x, y}",
    "b2AABB": "{lowerBound: {x, y}, upperBound: {x, y}}",
    "b2Manifold": "{type, localNormal, localPoint, points, pointCount}",
    "jsb::BackgroundName": "string (an image file, or a sprite frame's name)",
    "sdkbox::AdName": "string",
    "jsb::Checked<void>": "",
}

# Pointers that script sees as records, or under another native name.
POINTER_SHAPES = {
    "qf::Ref": "any engine object",
    "qf::Vec3": "{x, y, z}",
    "qf::Mat4": "array of 16 numbers",
    "qf::Uniform": "{location, size, type, name}",
    "qf::VertexAttrib": "{index, size, type, name}",
    "b2World": "b2.World",
    # Records of the Spine runtime, handed to script as plain objects.
    "spSkeleton": "Spine skeleton record",
    "spBone": "Spine bone record",
    "spSlot": "Spine slot record",
    "spAttachment": "Spine attachment record",
    "spAnimation": "Spine animation record",
    "spAnimationState": "Spine animation-state record",
    "spEvent": "Spine event record",
    "spTrackEntry": "TrackEntry",
}


def template_argument(text, template):
    """The argument of `template<...>` when text is one, else None."""
    if text.startswith(template + "<") and text.endswith(">"):
        return text[len(template) + 1:-1].strip()
    return None


class Shapes:
    """Script shapes of native types, with the classes the descriptions bind."""

    def __init__(self, classes):
        self.script_names = {}
        for cls in classes:
            self.script_names.setdefault(cls.native, qualified(cls.namespace, cls.script))

    def of(self, cpp_type):
        cpp_type = generate.decay(cpp_type)
        if cpp_type.startswith("const "):
            cpp_type = cpp_type[len("const "):].strip()
        if cpp_type in TYPE_SHAPES:
            return TYPE_SHAPES[cpp_type]
        for template, render in (
                ("jsb::Finite", lambda inner: "%s, finite" % self.of(inner)),
                ("jsb::NonNull", lambda inner: "%s, not null" % self.of(inner + "*")),
                ("jsb::NullOnly", lambda inner: "null"),
                ("jsb::Unconvertible", lambda inner: "never converts: the call fails"),
                ("jsb::ByteEnum", lambda inner: "integer (%s)" % inner),
                ("jsb::box2d::HeldByThis", lambda inner: "%s, kept by this object" % self.of(inner + "*")),
                ("std::vector", lambda inner: "array of %s" % self.of(inner)),
                ("qf::Vector", lambda inner: "array of %s" % self.of(inner))):
            inner = template_argument(cpp_type, template)
            if inner is not None:
                return render(inner)
        callback = template_argument(cpp_type, "jsb::Callback")
        if callback is not None:
            return self.callback(callback)
        if cpp_type == "jsb::box2d::UnrootedFixture":
            return self.script_names.get("b2Fixture", "b2.Fixture")
        if cpp_type.endswith("*"):
            native = cpp_type[:-1].strip()
            if native in self.script_names:
                return self.script_names[native]
            if native in POINTER_SHAPES:
                return POINTER_SHAPES[native]
            return "null (no script class stands for %s)" % native
        if "::" in cpp_type:
            # The remaining qualified names are enumerations, passed as their numbers.
            return "integer (%s)" % cpp_type
        return cpp_type

    def callback(self, text):
        signature = generate.split_top_level(text, ",")[0]
        match = re.match(r"^(.*?)\((.*)\)$", signature)
        if not match:
            return "function"
        result = self.of(match.group(1))
        arguments = ", ".join(self.of(argument) for argument in generate.split_top_level(match.group(2), ","))
        return "function(%s)%s" % (arguments, " → " + result if result else "")


def qualified(namespace, name):
    return name if namespace == GLOBAL else "%s.%s" % (namespace, name)


def default_text(text):
    """A C++ default as a script reader knows it."""
    text = text.strip()
    for native, script in (("nullptr", "null"), ("std::string()", "\"\""), ("qf::", "")):
        text = text.replace(native, script)
    return text


def signature(name, candidate, shapes):
    parts = []
    for param in candidate.params:
        part = "%s: %s" % (param.name, shapes.of(param.type))
        if param.default is not None:
            part = "%s = %s" % (part, default_text(param.default))
        parts.append(part)
    result = shapes.of(candidate.result)
    return "`%s(%s)`%s" % (name, ", ".join(parts), " → " + result if result else "")


def count_text(rule):
    if rule["form"] == "exact":
        return "%d argument%s" % (rule["count"], "" if rule["count"] == 1 else "s")
    if rule["form"] == "range":
        return "%d to %d arguments" % (rule["min"], rule["max"])
    return "up to %d arguments" % rule["max"]


class DescriptionError(Exception):
    pass


class Member:
    """One line of the reference: a function (with its signature), property or value."""

    def __init__(self, kind, text, note=""):
        self.kind = kind  # "fn", "static", "prop", "const"
        self.text = text
        self.note = note

    def render(self):
        prefix = {"fn": "", "static": "static ", "prop": "property ", "const": "value "}[self.kind]
        return "- %s%s%s" % (prefix, self.text, " — " + self.note if self.note else "")


class Entry:
    """A class or a plain object of a namespace, as the reference shows it."""

    def __init__(self, namespace, name, is_class):
        self.namespace = namespace
        self.name = name
        self.is_class = is_class
        self.about = []
        self.parent = None
        self.making = []
        self.sources = []
        self.members = []
        self.hand_written = []
        self.notes = []

    def title(self):
        return qualified(self.namespace, self.name)


class Namespace:
    def __init__(self, name):
        self.name = name
        self.about = []
        self.entries = {}  # name -> Entry, in the order they were described
        self.functions = []
        self.values = []

    def entry(self, name, is_class):
        if name not in self.entries:
            self.entries[name] = Entry(self.name, name, is_class)
        return self.entries[name]


def family_notes(path):
    """The comment lines that open a description file: what its classes are about."""
    notes = []
    with open(path, encoding="utf-8") as source:
        for raw in source:
            if not raw.startswith("#"):
                break
            notes.append(raw[1:].strip())
    return " ".join(note for note in notes if note)


def add_generated(namespaces, modules, folders, root):
    classes = [cls for module in modules for cls in module.classes]
    shapes = Shapes(classes)
    for module, folder in zip(modules, folders):
        # A family's notes go with the first of its classes that the module registers.
        notes = {family: family_notes(os.path.join(folder, family + ".desc")) for family, _, _ in module.families}
        namespace = namespaces.setdefault(module.namespace, Namespace(module.namespace))
        for cls in module.ordered_classes():
            entry = namespace.entry(cls.script, True)
            entry.sources.append("`%s`" % os.path.relpath(os.path.join(folder, cls.family + ".desc"), root))
            if notes.get(cls.family):
                entry.notes.append(notes.pop(cls.family))
            if cls.parent_desc:
                entry.parent = qualified(cls.parent_desc.namespace, cls.parent_desc.script)
            entry.making.extend(making_lines(cls, shapes))
            for name, cpp_type, _ in cls.properties:
                entry.members.append(Member("prop", "`%s`: %s" % (name, shapes.of(cpp_type))))
            for function in cls.functions:
                if function == "ctor":
                    continue
                kind = "static" if function.static else "fn"
                if function.custom:
                    entry.members.append(Member(kind, "`%s(…)`" % function.script, count_text(function.custom[1])))
                    continue
                for candidate in function.candidates:
                    entry.members.append(Member(kind, signature(function.script, candidate, shapes)))
            if cls.extendable:
                entry.members.append(Member("static", "`extend(properties: object)` → a script subclass",
                                            "its `ctor` runs at `new`; `this._super(...)` calls the overridden method"))
    return shapes


def making_lines(cls, shapes):
    """How script gets an object of a generated class."""
    name = qualified(cls.namespace, cls.script)
    lines = []
    creates = [f for f in cls.functions if f != "ctor" and f.static and f.script.startswith("create")]
    if creates:
        lines.append("with %s" % ", ".join("`%s.%s(…)`" % (name, f.script) for f in creates))
    if isinstance(cls.constructor, list):
        for candidate in cls.constructor:
            lines.append("with %s" % signature("new " + name, candidate, shapes).split(" → ")[0])
    elif cls.constructor == "default":
        inits = [f.script for f in cls.functions if f != "ctor" and not f.static and f.script.startswith("init")]
        if len(inits) == 1:
            lines.append("with `new %s()`, then `%s`" % (name, inits[0]))
        elif inits:
            lines.append("with `new %s()`, then one of %s" % (name, ", ".join("`%s`" % init for init in inits)))
        else:
            lines.append("with `new %s()`" % name)
    if not lines:
        singletons = [f for f in cls.functions if f != "ctor" and f.static and
                      ("singleton" in f.flags or f.script == "getInstance")]
        if singletons:
            lines.append("the one object is `%s.%s()`" % (name, singletons[0].script))
    return lines


HAND_WRITTEN_ENTRY = re.compile(r"^(namespace|about|class|object|function|value)\s+(.*)$")
HAND_WRITTEN_MEMBER = re.compile(r"^(about|make|parent|source|fn|static|prop|const)\s+(.*)$")


def split_note(text):
    if " -- " in text:
        text, note = text.split(" -- ", 1)
        return text.strip(), note.strip()
    return text.strip(), ""


def member_name(text):
    match = re.match(r"^([A-Za-z_$][A-Za-z0-9_$]*)", text)
    if not match:
        raise DescriptionError("a member starts with its name: %s" % text)
    return match.group(1)


def named_value(text):
    """`NAME : SHAPE` as the reference shows it: the name in code, then its shape."""
    if " : " in text:
        name, shape = text.split(" : ", 1)
        return "`%s`: %s" % (name.strip(), shape.strip())
    return "`%s`" % text


def code(text):
    """A signature as the reference shows it: the name and arguments in code, the result after."""
    if " → " in text:
        head, result = text.split(" → ", 1)
        return "`%s` → %s" % (head.strip(), result.strip())
    return "`%s`" % text


def add_hand_written(namespaces, path):
    namespace = None
    entry = None
    with open(path, encoding="utf-8") as source:
        for number, raw in enumerate(source, 1):
            line = raw.rstrip()
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            try:
                if not line.startswith(" "):
                    match = HAND_WRITTEN_ENTRY.match(line)
                    if not match:
                        raise DescriptionError("unknown line")
                    keyword, rest = match.groups()
                    text, note = split_note(rest)
                    if keyword == "namespace":
                        namespace = namespaces.setdefault(text, Namespace(text))
                        entry = None
                        if note:
                            namespace.about.append(note)
                        continue
                    if namespace is None:
                        raise DescriptionError("%s outside a namespace" % keyword)
                    if keyword == "about":
                        namespace.about.append(rest.strip())
                        entry = None
                    elif keyword in ("class", "object"):
                        entry = namespace.entry(text, keyword == "class")
                        if note:
                            entry.about.append(note)
                    elif keyword == "function":
                        member_name(text)
                        namespace.functions.append(Member("fn", code(text), note))
                        entry = None
                    else:
                        member_name(text)
                        namespace.values.append(Member("const", named_value(text), note))
                        entry = None
                    continue
                match = HAND_WRITTEN_MEMBER.match(line.strip())
                if not match:
                    raise DescriptionError("unknown line")
                keyword, rest = match.groups()
                if keyword == "about" and entry is None:
                    namespace.about.append(rest.strip())
                    continue
                if entry is None:
                    raise DescriptionError("%s outside a class or object" % keyword)
                if keyword == "about":
                    entry.about.append(rest.strip())
                elif keyword == "make":
                    entry.making.append(rest.strip())
                elif keyword == "parent":
                    entry.parent = rest.strip()
                elif keyword == "source":
                    entry.sources.append("`%s`" % rest.strip())
                else:
                    text, note = split_note(rest)
                    member_name(text)
                    shown = code(text) if keyword in ("fn", "static") else named_value(text)
                    entry.hand_written.append(Member(keyword, shown, note))
            except DescriptionError as error:
                raise DescriptionError("%s:%d: %s" % (path, number, error))


def anchor(title):
    return re.sub(r"[^a-z0-9_ -]", "", title.lower()).replace(" ", "-")


def render_namespace(namespace):
    title = "The global object" if namespace.name == GLOBAL else "`%s`" % namespace.name
    out = ["# %s" % title, ""]
    out.append("Written at build time by `engine/scripting/js-bindings/auto/tools/reference.py` from the binding "
               "descriptions and `docs/script-api/hand-written.txt`.")
    out.append("")
    out.extend(namespace.about and [" ".join(namespace.about), ""] or [])
    classes = [entry for entry in namespace.entries.values() if entry.is_class]
    objects = [entry for entry in namespace.entries.values() if not entry.is_class]
    if classes:
        out.append("Classes: " + ", ".join("[%s](#%s)" % (entry.name, anchor(entry.title())) for entry in classes)
                   + ".")
        out.append("")
    if namespace.functions:
        out.extend(["## Functions", ""])
        out.extend(member.render() for member in namespace.functions)
        out.append("")
    if namespace.values:
        out.extend(["## Values", ""])
        out.extend(member.render() for member in namespace.values)
        out.append("")
    for entry in objects + classes:
        out.extend(render_entry(entry))
    return "\n".join(out).rstrip() + "\n"


def render_entry(entry):
    out = ["## %s" % entry.title(), ""]
    facts = []
    if entry.is_class and entry.parent:
        facts.append("Extends `%s`." % entry.parent)
    if entry.sources:
        facts.append("From %s." % ", ".join(entry.sources))
    if facts:
        out.extend([" ".join(facts), ""])
    if entry.about:
        out.extend([" ".join(entry.about), ""])
    if entry.is_class:
        out.extend([making_text(entry), ""])
    if entry.notes:
        out.extend(["Notes: %s" % " ".join(entry.notes), ""])
    if entry.members:
        out.extend(member.render() for member in entry.members)
        out.append("")
    if entry.hand_written:
        if entry.members:
            out.extend(["Written by hand:", ""])
        out.extend(member.render() for member in entry.hand_written)
        out.append("")
    return out


def making_text(entry):
    """How script gets an object of the class: what the descriptions and the hand-written lines say,
    else what the hand-written functions of the class show."""
    making = list(entry.making)
    statics = [m for m in entry.hand_written if m.kind == "static"]
    if not making:
        creates = [m for m in statics if member_name(m.text.strip("`")).startswith("create")]
        if creates:
            making.append("with %s" % ", ".join("`%s.%s(…)`" % (entry.title(), member_name(m.text.strip("`")))
                                                for m in creates))
    if not making:
        singletons = [m for m in statics if member_name(m.text.strip("`")) in ("getInstance", "getFactory", "clock")]
        if singletons:
            making.append("the one object is `%s.%s()`" % (entry.title(), member_name(singletons[0].text.strip("`"))))
    if making:
        return "Made: %s." % "; ".join(making).rstrip(".")
    functions = [m for m in entry.members + entry.hand_written if m.kind in ("fn", "static", "prop")]
    if functions and all(m.kind == "static" for m in functions):
        return "Not made by script: every function is the class's own (static)."
    return ("Not made by script directly: the engine hands these objects out (a base class: script makes one "
            "of its subclasses).")


def render_index(namespaces):
    out = ["# The script API", ""]
    out.append("One file per namespace, written at build time from the binding descriptions and "
               "`docs/script-api/hand-written.txt`.")
    out.append("")
    for name in sorted(namespaces, key=lambda n: (n == GLOBAL, n.lower())):
        namespace = namespaces[name]
        summary = namespace.about[0] if namespace.about else ""
        out.append("- [%s](%s.md)%s" % ("the global object" if name == GLOBAL else name, name,
                                         ": " + summary if summary else ""))
    return "\n".join(out) + "\n"


def load_generated(descriptions, extra_folder):
    core, others = generate.load_modules(descriptions)
    folders = [descriptions] + [os.path.join(descriptions, module.name) for module in others]
    extra = []
    if extra_folder:
        for entry in sorted(os.listdir(extra_folder)):
            module_folder = os.path.join(extra_folder, entry)
            if os.path.isfile(os.path.join(module_folder, "module.order")):
                extra.append(generate.load_module(entry, module_folder))
                folders.append(module_folder)
    modules = [core] + others + extra
    generate.check(modules)
    return modules, folders


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--descriptions", required=True, help="the engine's description folder")
    parser.add_argument("--extra-modules", help="a folder of further module folders (the ad plug-ins)")
    parser.add_argument("--hand-written", required=True, help="the description of the API written by hand")
    parser.add_argument("--output", required=True, help="the folder the Markdown files go to")
    parser.add_argument("--source-root", required=True, help="the repository, which the files named are relative to")
    args = parser.parse_args()
    namespaces = {}
    try:
        modules, folders = load_generated(args.descriptions, args.extra_modules)
        add_generated(namespaces, modules, folders, args.source_root)
        add_hand_written(namespaces, args.hand_written)
    except (generate.DescriptionError, DescriptionError, OSError) as error:
        print("reference.py: %s" % error, file=sys.stderr)
        return 1
    os.makedirs(args.output, exist_ok=True)
    for name, namespace in namespaces.items():
        generate.write_if_changed(os.path.join(args.output, name + ".md"), render_namespace(namespace))
    generate.write_if_changed(os.path.join(args.output, "README.md"), render_index(namespaces))
    return 0


if __name__ == "__main__":
    sys.exit(main())
