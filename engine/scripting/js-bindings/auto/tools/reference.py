#!/usr/bin/env python3
"""Writes the script API reference: one Markdown file per script namespace.

Reads the class descriptions the binding generator reads (generate.py: the engine's modules and the
extra modules, such as the ad plug-ins), the description of the script API written by hand (the
hand-written bindings, the global functions and what the sample bundle's boot scripts add), and the
enumerations and constants the headers declare (native_declarations.py), and writes into the output
folder:

  <namespace>.md   the namespace's classes in alphabetical order, with an index by topic; for each
                   its chain of parents, how script gets one, and every function with the script
                   shapes of its arguments and result (tools/script_shapes.py); the functions that
                   can never be called apart, with what a game does instead; the namespace's own
                   functions, objects and values; and the values of every enumeration it uses
                   ("global.md" for the global object)
  README.md        the namespaces, one line each

and, with --enumeration-check, a C++ table of every enumeration value the reference gives beside the
value the compiler gives it, for the tests. A C++ type name left in the reference fails the run.

The hand-written description's format is documented in its own first lines; the annotations the
descriptions may carry for the reference in descriptions/README.md. Python 3, standard library only.
"""

import argparse
import os
import re
import sys

# The readers are imported from the source tree, which the build leaves untouched: no bytecode cache.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402  (the descriptions' reader)
import native_declarations  # noqa: E402
from script_shapes import DescriptionError, Shapes, Uses, qualified  # noqa: E402


GLOBAL = "global"

# What a function that can never be called does not reach, by namespace.
NEVER_REACHES = {"b2": "Box2D", "sp": "the Spine runtime", "dragonBones": "the DragonBones runtime"}

# Spellings of C++ types that must not be left in the reference.
CPP_NAMES = re.compile(r"::|\b(?:u?int(?:8|16|32|64)_t|s?size_t|GL(?:int|uint|float|enum))\b"
                       r"|(?<![.\w])b2[A-Z]\w*|(?<![.\w])sp[A-Z][a-z]\w*|\bstd\b")


class Member:
    """One line of the reference: a function (with its signature), property or value."""

    def __init__(self, kind, text, note="", name="", uses=None, value=None):
        self.kind = kind  # "fn", "static", "prop", "const"
        self.text = text
        self.note = note
        self.name = name
        self.value = value
        self.uses = uses or Uses()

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
        self.families = set()
        self.instead = []
        self.making_uses = Uses()  # what the constructors' lines refer to

    def title(self):
        return qualified(self.namespace, self.name)

    def all_members(self):
        return self.members + self.hand_written


class Namespace:
    def __init__(self, name):
        self.name = name
        self.about = []
        self.entries = {}  # name -> Entry, in the order they were described
        self.functions = []
        self.values = []
        self.topics = []  # (title, names of classes, objects and description families)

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


ANNOTATION = re.compile(r"#:\s*(.*)$")


def script_types(path):
    """The `#:` annotations of a description file (descriptions/README.md): for each class, function
    and candidate (in order, the constructor's under "constructor"), the native type script gives
    for a parameter or the result where the signature's own type says less (an int that is an
    enumeration)."""
    annotations = {}
    cls = function = None
    candidate = 0
    with open(path, encoding="utf-8") as source:
        for number, raw in enumerate(source, 1):
            words = raw.split("#", 1)[0].split()
            if words:
                if words[0] == "class":
                    cls, function = words[1], None
                elif words[0] in ("fn", "custom"):
                    function, candidate = words[1], 0
                elif words[0] == "constructor":
                    function, candidate = "constructor", 0
                elif words[0] == "|":
                    candidate += 1
                elif words[0] == "prop":
                    function, candidate = raw.split("#", 1)[0].split(None, 1)[1].split(":", 1)[0].strip(), 0
            match = ANNOTATION.search(raw)
            if not match:
                continue
            if cls is None or function is None:
                raise DescriptionError("%s:%d: an annotation follows a function, candidate or property"
                                       % (path, number))
            for pair in match.group(1).split(";"):
                pieces = pair.split(None, 1)
                if len(pieces) != 2:
                    raise DescriptionError("%s:%d: an annotation is NAME TYPE[; NAME TYPE]" % (path, number))
                annotations.setdefault((cls, function, candidate), {})[pieces[0]] = pieces[1]
    return annotations


def signature(name, candidate, shapes, annotations, uses):
    given = annotations or {}
    unknown = set(given) - {param.name for param in candidate.params} - {"result"}
    if unknown:
        raise DescriptionError("%s: an annotation names no parameter of it: %s" % (name, ", ".join(sorted(unknown))))
    parts = []
    for param in candidate.params:
        part = "%s: %s" % (param.name, shapes.of(given.get(param.name, param.type), uses))
        if param.default is not None:
            part = "%s = %s" % (part, shapes.default(param.default, param.type))
        parts.append(part)
    result = shapes.of(given.get("result", candidate.result), uses)
    return "`%s(%s)`%s" % (name, ", ".join(parts), " → " + result if result else "")


def count_text(rule):
    if rule["form"] == "exact":
        return "%d argument%s" % (rule["count"], "" if rule["count"] == 1 else "s")
    if rule["form"] == "range":
        return "%d to %d arguments" % (rule["min"], rule["max"])
    return "up to %d arguments" % rule["max"]


def add_generated(namespaces, modules, folders, root, shapes):
    for module, folder in zip(modules, folders):
        # A family's notes go with the first of its classes that the module registers.
        notes = {family: family_notes(os.path.join(folder, family + ".desc")) for family, _, _ in module.families}
        annotations = {}
        for family, _, _ in module.families:
            annotations.update(script_types(os.path.join(folder, family + ".desc")))
        namespace = namespaces.setdefault(module.namespace, Namespace(module.namespace))
        for cls in module.ordered_classes():
            description = os.path.join(folder, cls.family + ".desc")
            try:
                entry = namespace.entry(cls.script, True)
                entry.sources.append("`%s`" % os.path.relpath(description, root))
                if notes.get(cls.family):
                    entry.notes.append(notes.pop(cls.family))
                add_class(entry, cls, shapes, annotations)
            except DescriptionError as error:
                raise DescriptionError("%s, class %s: %s" % (description, cls.name, error))


def add_class(entry, cls, shapes, annotations):
    """A generated class's parent, making, properties and functions."""
    entry.families.add(cls.family)
    if cls.parent_desc:
        entry.parent = qualified(cls.parent_desc.namespace, cls.parent_desc.script)
    entry.making.extend(making_lines(cls, shapes, annotations, entry.making_uses))
    for name, cpp_type, _ in cls.properties:
        uses = Uses()
        shape = shapes.of(annotations.get((cls.name, name, 0), {}).get("result", cpp_type), uses)
        entry.members.append(Member("prop", "`%s`: %s" % (name, shape), name=name, uses=uses))
    for function in cls.functions:
        if function == "ctor":
            continue
        kind = "static" if function.static else "fn"
        if function.custom:
            entry.members.append(Member(kind, "`%s(…)`" % function.script, count_text(function.custom[1]),
                                        name=function.script))
            continue
        for index, candidate in enumerate(function.candidates):
            uses = Uses()
            text = signature(function.script, candidate, shapes,
                             annotations.get((cls.name, function.script, index)), uses)
            entry.members.append(Member(kind, text, name=function.script, uses=uses))
    if cls.extendable:
        entry.members.append(Member("static", "`extend(properties: object)` → a script subclass",
                                    "its `ctor` runs at `new`; `this._super(...)` calls the overridden method",
                                    name="extend"))


def making_lines(cls, shapes, annotations, uses):
    """How script gets an object of a generated class; uses gathers what its constructors refer to."""
    name = qualified(cls.namespace, cls.script)
    lines = []
    creates = [f for f in cls.functions if f != "ctor" and f.static and f.script.startswith("create")]
    if creates:
        lines.append("with %s" % ", ".join("`%s.%s(…)`" % (name, f.script) for f in creates))
    if isinstance(cls.constructor, list):
        for index, candidate in enumerate(cls.constructor):
            given = annotations.get((cls.name, "constructor", index))
            text = signature("new " + name, candidate, shapes, given, uses)
            lines.append("with %s%s" % (text.split(" → ")[0], "" if candidate.params else unready_text(cls)))
    elif cls.uninitialised:
        lines.append("with `new %s()`%s" % (name, unready_text(cls)))
    elif cls.ready:
        lines.append("with `new %s()`, which gives %s" % (name, cls.ready))
    elif cls.constructor == "default":
        inits = [f.script for f in cls.functions if f != "ctor" and not f.static and f.script.startswith("init")]
        # Constructors only set defaults: what `new` alone gives is not yet initialised.
        unready = "; `new` alone gives an object in its class's defaults, not yet initialised"
        if len(inits) == 1:
            lines.append("with `new %s()`, then `%s`%s" % (name, inits[0], unready))
        elif inits:
            lines.append("with `new %s()`, then one of %s%s" % (
                name, ", ".join("`%s`" % init for init in inits), unready))
        else:
            lines.append("with `new %s()`" % name)
    if not lines:
        singletons = [f for f in cls.functions if f != "ctor" and f.static and
                      ("singleton" in f.flags or f.script == "getInstance")]
        if singletons:
            lines.append("the one object is `%s.%s()`" % (name, singletons[0].script))
    return lines


def unready_text(cls):
    """What must follow `new` for a node or action class that `new` leaves unready, and what `new`
    alone gives."""
    if not cls.uninitialised:
        return ""
    inits, gives = cls.uninitialised
    calls = " or ".join("`%s`" % init for init in inits)
    if generate.is_action(cls):
        return (", then %s (own or inherited); `new` alone gives an action that %s, which `runAction` refuses "
                "with a line naming the class and these calls" % (calls, gives))
    return (", then %s (own or inherited); `new` alone gives a node that %s, and that logs a line naming the "
            "class and these calls when it is first drawn" % (calls, gives))


HAND_WRITTEN_ENTRY = re.compile(r"^(namespace|about|class|object|function|value|topic)\s+(.*)$")
HAND_WRITTEN_MEMBER = re.compile(r"^(about|make|parent|source|instead|fn|static|prop|const)\s+(.*)$")
# An enumeration named in hand-written text: `enum(qf::Label::Overflow)`.
ENUMERATION_MENTION = re.compile(r"\benum\(([\w:]+)\)")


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


def hand_written_member(keyword, rest, shapes):
    """A member line of the hand-written description, with the enumerations it names."""
    uses = Uses()

    def enumeration(match):
        title = shapes.enumeration(match.group(1), uses)
        if title is None:
            raise DescriptionError("no enumeration %s in the headers" % match.group(1))
        return title

    text, note = split_note(ENUMERATION_MENTION.sub(enumeration, rest))
    name = member_name(text)
    kind = {"function": "fn", "value": "const"}.get(keyword, keyword)
    shown = code(text) if kind in ("fn", "static") else named_value(text)
    value = text.split(" : ", 1)[1].strip() if kind == "const" and " : " in text else None
    return Member(kind, shown, note, name=name, uses=uses, value=value)


def add_hand_written(namespaces, path, shapes):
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
                    entry = None
                    if keyword == "about":
                        namespace.about.append(rest.strip())
                    elif keyword == "topic":
                        if " : " not in rest:
                            raise DescriptionError("a topic is TITLE : NAMES")
                        title, names = rest.split(" : ", 1)
                        namespace.topics.append((title.strip(), names.split()))
                    elif keyword in ("class", "object"):
                        entry = namespace.entry(text, keyword == "class")
                        if note:
                            entry.about.append(note)
                    elif keyword == "function":
                        namespace.functions.append(hand_written_member(keyword, rest, shapes))
                    else:
                        namespace.values.append(hand_written_member(keyword, rest, shapes))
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
                elif keyword == "instead":
                    entry.instead.append(rest.strip())
                else:
                    entry.hand_written.append(hand_written_member(keyword, rest, shapes))
            except DescriptionError as error:
                raise DescriptionError("%s:%d: %s" % (path, number, error))


def anchor(title):
    return re.sub(r"[^a-z0-9_ -]", "", title.lower()).replace(" ", "-")


class Reference:
    """Everything the reference describes, with the links between its files."""

    def __init__(self, namespaces, shapes):
        self.namespaces = namespaces
        self.shapes = shapes
        self.entries = {}  # title -> Entry
        for namespace in namespaces.values():
            for entry in namespace.entries.values():
                self.entries[entry.title()] = entry

    def link(self, title, here, text=None):
        """A Markdown link to a class or object from the file of namespace here."""
        entry = self.entries.get(title)
        if entry is None:
            return "`%s`" % title
        where = "" if entry.namespace == here else "%s.md" % entry.namespace
        return "[%s](%s#%s)" % (text or title, where, anchor(title))

    def parents(self, entry):
        chain, seen = [], {entry.title()}
        parent = entry.parent
        while parent and parent not in seen:
            chain.append(parent)
            seen.add(parent)
            parent = self.entries[parent].parent if parent in self.entries else None
        return chain

    def enumerations_of(self, namespace):
        used = set()
        for member in namespace.functions + namespace.values:
            used |= member.uses.enumerations
        for entry in namespace.entries.values():
            used |= entry.making_uses.enumerations
            for member in entry.all_members():
                used |= member.uses.enumerations
        return sorted(used, key=lambda native: self.shapes.enumeration_names[native].lower())

    def check_topics(self, namespace):
        """Every class and object of a namespace that has topics is in exactly one of them."""
        placed = {}
        for title, names in namespace.topics:
            for name in names:
                members = [e.name for e in namespace.entries.values() if name in e.families or e.name == name]
                if not members:
                    raise DescriptionError("topic %s of %s: no class, object or description family %s"
                                           % (title, namespace.name, name))
                for member in members:
                    if member in placed and placed[member] != title:
                        raise DescriptionError("%s.%s is in two topics: %s and %s"
                                               % (namespace.name, member, placed[member], title))
                    placed[member] = title
        missing = [name for name in namespace.entries if name not in placed]
        if namespace.topics and missing:
            raise DescriptionError("%s: in no topic: %s" % (namespace.name, ", ".join(sorted(missing))))

    def render_namespace(self, namespace):
        title = "The global object" if namespace.name == GLOBAL else "`%s`" % namespace.name
        out = ["# %s" % title, ""]
        out.append("Written at build time by `engine/scripting/js-bindings/auto/tools/reference.py` from the "
                   "binding descriptions and `docs/script-api/hand-written.txt`.")
        out.append("")
        out.extend(namespace.about and [" ".join(namespace.about), ""] or [])
        entries = sorted(namespace.entries.values(), key=lambda e: (e.name.lstrip("_").lower(), e.name))
        classes = [entry for entry in entries if entry.is_class]
        objects = [entry for entry in entries if not entry.is_class]
        here = namespace.name
        if classes:
            out.append("Classes: " + ", ".join(self.link(e.title(), here, e.name) for e in classes) + ".")
            out.append("")
        if objects:
            out.append("Objects: " + ", ".join(self.link(e.title(), here, e.name) for e in objects) + ".")
            out.append("")
        if namespace.topics:
            self.check_topics(namespace)
            out.extend(["By topic:", ""])
            for topic, names in namespace.topics:
                members = [e for e in entries if any(n in e.families or n == e.name for n in names)]
                out.append("- %s: %s" % (topic, ", ".join(self.link(e.title(), here, e.name) for e in members)))
            out.append("")
        enumerations = self.enumerations_of(namespace)
        if enumerations:
            titles = [self.shapes.enumeration_names[native] for native in enumerations]
            out.append("Enumerations (passed and returned as their numbers): "
                       + ", ".join("[%s](#%s)" % (t, anchor(t)) for t in titles) + ".")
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
            out.extend(self.render_entry(entry))
        if enumerations:
            out.extend(["## Enumerations", ""])
            out.append("Script passes an enumeration as the number of one of its values and gets numbers back.")
            out.append("")
            for native in enumerations:
                out.extend(self.render_enumeration(native))
        text = "\n".join(out).rstrip() + "\n"
        left = [line for line in text.splitlines() if self.cpp_names(line)]
        if left:
            raise DescriptionError("%s.md would name C++ types:\n  %s" % (namespace.name, "\n  ".join(left)))
        return text

    def cpp_names(self, line):
        """The C++ type spellings in a line of the reference (script class names such as
        b2.b2RevoluteJoint excepted)."""
        script_names = {entry.name for entry in self.entries.values()}
        return [match.group(0) for match in CPP_NAMES.finditer(line) if match.group(0) not in script_names]

    def render_entry(self, entry):
        out = ["## %s" % entry.title(), ""]
        facts = []
        if entry.parent:
            chain = [self.link(parent, entry.namespace) for parent in self.parents(entry)]
            facts.append("Extends %s." % ", which extends ".join(chain))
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
        callable_members, never = [], []
        for member in unique(sorted(entry.members, key=lambda m: (m.kind == "static", m.name.lower()))):
            (never if member.uses.unreachable else callable_members).append(member)
        if callable_members:
            out.extend(member.render() for member in callable_members)
            out.append("")
        if entry.hand_written:
            if callable_members:
                out.extend(["Written by hand:", ""])
            out.extend(member.render() for member in unique(entry.hand_written))
            out.append("")
        if never:
            instead = self.instead(entry)
            if not instead:
                raise DescriptionError("%s has functions that can never be called: say what a game does instead "
                                       "(an `instead` line in the hand-written description)" % entry.title())
            out.extend(["### Registered, never reaches %s" % NEVER_REACHES.get(entry.namespace, "the engine"), ""])
            out.append("No script value converts to the arguments marked \"no script form\": each of these checks "
                       "its argument count, then fails with the argument error (a log line and `undefined`) and "
                       "changes nothing. %s" % " ".join(instead))
            out.append("")
            out.extend(member.render() for member in never)
            out.append("")
        elif entry.instead:
            raise DescriptionError("%s: an `instead` line, but every function can be called" % entry.title())
        return out

    def instead(self, entry):
        """What a game does instead of the functions of the class that can never be called: the class's
        own words, else its nearest parent's (subclasses repeat their parent's functions)."""
        for title in [entry.title()] + self.parents(entry):
            if title in self.entries and self.entries[title].instead:
                return self.entries[title].instead
        return []

    def render_enumeration(self, native):
        title = self.shapes.enumeration_names[native]
        outer = native.rpartition("::")[0]
        script_class = self.entries.get(self.shapes.script_names.get(outer, ""))
        constants = {m.name: m for m in script_class.hand_written if m.kind == "const"} if script_class else {}
        out = ["### %s" % title, ""]
        for name, value in self.shapes.declarations.enumerations[native].values:
            line = "- `%d` %s" % (value, name)
            constant = constants.get(name)
            if constant is not None:
                if constant.value != str(value):
                    raise DescriptionError("%s.%s is %s in the hand-written description, %d in the headers"
                                           % (script_class.title(), name, constant.value, value))
                line += " — `%s.%s`" % (script_class.title(), name)
            out.append(line)
        out.append("")
        return out

    def check_enumeration_titles(self):
        seen = {}
        for namespace in self.namespaces.values():
            for native in self.enumerations_of(namespace):
                title = self.shapes.enumeration_names[native]
                if seen.setdefault(title, native) != native:
                    raise DescriptionError("two enumerations would be called %s: %s and %s"
                                           % (title, seen[title], native))
        return seen


def unique(members):
    """Members in order, each rendering once (a const and a non-const form are one script function)."""
    seen, out = set(), []
    for member in members:
        if (member.kind, member.text) not in seen:
            seen.add((member.kind, member.text))
            out.append(member)
    return out


def making_text(entry):
    """How script gets an object of the class: what the descriptions and the hand-written lines say,
    else what the hand-written functions of the class show."""
    making = list(entry.making)
    statics = [m for m in entry.hand_written if m.kind == "static"]
    if not making:
        creates = [m for m in statics if m.name.startswith("create")]
        if creates:
            making.append("with %s" % ", ".join("`%s.%s(…)`" % (entry.title(), m.name) for m in creates))
    if not making:
        singletons = [m for m in statics if m.name in ("getInstance", "getFactory")]
        if singletons:
            making.append("the one object is `%s.%s()`" % (entry.title(), singletons[0].name))
    if making:
        return "Made: %s." % "; ".join(making).rstrip(".")
    functions = [m for m in entry.all_members() if m.kind in ("fn", "static", "prop")]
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


def enumeration_check(reference, header_roots):
    """A C++ table: each value the reference gives an enumeration, beside the compiler's value."""
    out = ["// Generated by engine/scripting/js-bindings/auto/tools/reference.py; do not edit.",
           "// {reference name, value name, value the reference gives, value the compiler gives}", ""]
    titles = reference.check_enumeration_titles()
    headers = set()
    for native in titles.values():
        header = reference.shapes.declarations.enumerations[native].header
        headers.add(min((os.path.relpath(header, root) for root in header_roots), key=len))
    out.extend('#include "%s"' % header for header in sorted(headers))
    rows = ['    {"%s", "%s", %d, static_cast<long long>(%s::%s)},' % (title, name, value, native, name)
            for title, native in sorted(titles.items())
            for name, value in reference.shapes.declarations.enumerations[native].values]
    out.extend(["", "#define QF_REFERENCE_ENUMERATION_VALUES \\", " \\\n".join(rows), ""])
    return "\n".join(out)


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
    parser.add_argument("--headers", action="append", default=[],
                        help="a folder of headers that declare the enumerations and constants (repeatable)")
    parser.add_argument("--output", required=True, help="the folder the Markdown files go to")
    parser.add_argument("--enumeration-check", help="the C++ table of enumeration values to write for the tests")
    parser.add_argument("--source-root", required=True, help="the repository, which the files named are relative to")
    args = parser.parse_args()
    namespaces = {}
    try:
        modules, folders = load_generated(args.descriptions, args.extra_modules)
        shapes = Shapes([cls for module in modules for cls in module.classes],
                        native_declarations.read_headers(args.headers))
        add_generated(namespaces, modules, folders, args.source_root, shapes)
        add_hand_written(namespaces, args.hand_written, shapes)
        reference = Reference(namespaces, shapes)
        files = {name: reference.render_namespace(namespace) for name, namespace in namespaces.items()}
        check = enumeration_check(reference, args.headers) if args.enumeration_check else None
    except (generate.DescriptionError, DescriptionError, OSError) as error:
        print("reference.py: %s" % error, file=sys.stderr)
        return 1
    os.makedirs(args.output, exist_ok=True)
    for name, text in files.items():
        generate.write_if_changed(os.path.join(args.output, name + ".md"), text)
    generate.write_if_changed(os.path.join(args.output, "README.md"), render_index(namespaces))
    if check is not None:
        os.makedirs(os.path.dirname(os.path.abspath(args.enumeration_check)), exist_ok=True)
        generate.write_if_changed(args.enumeration_check, check)
    return 0


if __name__ == "__main__":
    sys.exit(main())
