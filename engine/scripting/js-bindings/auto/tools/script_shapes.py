"""The script shapes of native types and defaults, as the script API reference prints them: what a
script writes or gets (`{x, y}`, `qf.Node`, `string`, an enumeration by name), never a C++ type.

A type without a script shape is an error of the descriptions (DescriptionError), so that the
reference is never written with a C++ name in it. Python 3, standard library only.
"""

import re

import generate


class DescriptionError(Exception):
    pass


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
    "qf::Vec4": "{x, y, z, w}",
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
    "jsb::box2d::Gravity": "{x, y}",
    "jsb::box2d::ShapePoint": "{x, y}",
    "jsb::box2d::TimeStep": "number (seconds: 0, or from 1e-9 to 1e9)",
    "jsb::box2d::Iterations": "number (a count from 0 to 2147483647)",
    "jsb::box2d::FixtureShape": "b2.CircleShape, b2.EdgeShape, b2.PolygonShape or b2.ChainShape (by the shape's kind)",
    "jsb::box2d::UnrootedFixture": "b2.Fixture",
    "jsb::dragonbones::MatrixRef": "dragonBones.Matrix (not null)",
    "sdkbox::AdName": "string",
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

# Native things no script value stands for, in a reader's words. An argument of one of them takes
# only null where the parameter may be null, and nothing at all where it may not: the call can never
# reach the native function.
WITHOUT_SCRIPT_FORM = {
    "qf::Renderer": "the renderer",
    "qf::TextureAtlas": "a texture atlas",
    "qf::PointArray": "a point array",
    "qf::FileUtils": "a file-utilities delegate",
    "qf::Value": "an output value",
    "qf::ui::Widget": "a widget",
    "std::vector<std::string>": "an output list",
    "b2BlockAllocator": "a block allocator",
    "b2ContactFilter": "a contact filter",
    "b2DestructionListener": "a destruction listener",
    "dragonBones::ActionData": "action data",
    "b2Filter": "a collision filter",
    "b2MassData": "mass data",
    "b2RayCastInput": "a ray-cast input",
    "b2RayCastOutput": "a ray-cast output",
    "b2Transform": "a transform",
    "b2AABB": "a bounding box to fill",
    "b2Color": "a colour",
    "b2Vec2": "a vertex array",
    "b2Manifold": "a manifold",
    "b2WorldManifold": "a world manifold",
    "b2ContactImpulse": "a contact impulse",
    "spAnimationStateData": "animation-state data",
    "void": "a native display or texture",
}

# Record constants and constructors that defaults use, written as the object script would pass.
RECORD_CONSTANTS = {
    "qf::Vec2::ZERO": "{x: 0, y: 0}",
    "qf::Size::ZERO": "{width: 0, height: 0}",
    "qf::Rect::ZERO": "{x: 0, y: 0, width: 0, height: 0}",
    "qf::Color4B::BLACK": "{r: 0, g: 0, b: 0, a: 255}",
    "qf::Value::Null": "null",
}
RECORD_FIELDS = {
    "qf::Vec2": ("x", "y"),
    "qf::Size": ("width", "height"),
    "qf::Rect": ("x", "y", "width", "height"),
}
# Defaults that stand for "nothing given" rather than for a value.
DEFAULT_TEXTS = {
    "nullptr": "null",
    "std::string()": "\"\"",
    "sdkbox::AdName()": "\"\"",
    "std::string(\"\\x01\")": "none (the plug-in gets no text)",
    "true": "true",
    "false": "false",
}


def template_argument(text, template):
    """The argument of `template<...>` when text is one, else None."""
    if text.startswith(template + "<") and text.endswith(">"):
        return text[len(template) + 1:-1].strip()
    return None


def bare(cpp_type):
    """The type without const, reference or pointer."""
    cpp_type = generate.decay(cpp_type)
    if cpp_type.startswith("const "):
        cpp_type = cpp_type[len("const "):].strip()
    return cpp_type.rstrip("*").strip()


def number_text(text):
    """A C++ numeric literal as script writes it: 0.0f is 0, 1.50f is 1.5."""
    match = re.match(r"^([-+]?)(\d*\.?\d*(?:[eE][-+]?\d+)?)[fFuUlL]*$", text.strip())
    if not match or not re.search(r"\d", match.group(2)):
        return None
    value = float(match.group(2))
    number = ("%d" % value) if value == int(value) and "e" not in match.group(2).lower() else repr(value)
    return ("-" if match.group(1) == "-" and value != 0 else "") + number


class Uses:
    """What one signature's shapes refer to: enumerations (qualified native names), and whether an
    argument can never convert."""

    def __init__(self):
        self.enumerations = set()
        self.unreachable = False


class Shapes:
    """Script shapes of native types, with the classes the descriptions bind and the enumerations and
    constants the headers declare."""

    def __init__(self, classes, declarations):
        self.script_names = {}
        for cls in classes:
            self.script_names.setdefault(cls.native, qualified(cls.namespace, cls.script))
        self.declarations = declarations
        self.enumeration_names = {}
        for name in declarations.enumerations:
            self.enumeration_names[name] = self.enumeration_title(name)

    def enumeration_title(self, native):
        """An enumeration's name in the reference: the script class it belongs to and its own name
        (`Label.Overflow`), or its own name alone when it belongs to no script class."""
        outer, _, own = native.rpartition("::")
        script = self.script_names.get(outer)
        return "%s.%s" % (script.split(".", 1)[-1], own) if script else own

    def enumeration(self, native, uses):
        enumeration = self.declarations.enumerations.get(native)
        if enumeration is None:
            return None
        if any(value is None for _, value in enumeration.values):
            raise DescriptionError("the values of %s are not integer expressions the reference can read (%s)"
                                   % (native, enumeration.header))
        uses.enumerations.add(native)
        return self.enumeration_names[native]

    def of(self, cpp_type, uses):
        cpp_type = generate.decay(cpp_type)
        if cpp_type.startswith("const "):
            cpp_type = cpp_type[len("const "):].strip()
        if cpp_type in TYPE_SHAPES:
            return TYPE_SHAPES[cpp_type]
        inner = template_argument(cpp_type, "jsb::Finite")
        if inner is not None:
            shape = self.of(inner, uses)
            return "finite " + shape if shape.startswith(("number", "{")) else shape
        inner = template_argument(cpp_type, "jsb::NonNull")
        if inner is not None:
            if bare(inner) in WITHOUT_SCRIPT_FORM and bare(inner) not in self.script_names:
                return self.without_script_form(inner, uses)
            return "%s (not null)" % self.of(inner + "*", uses)
        for template, render in (
                ("jsb::NullOnly", lambda inner: "null"),
                ("jsb::Unconvertible", lambda inner: self.without_script_form(inner, uses)),
                ("jsb::ByteEnum", lambda inner: self.of(inner, uses)),
                ("jsb::Checked", lambda inner: self.of(inner, uses)),
                ("jsb::box2d::HeldByThis", lambda inner: "%s (kept by this object)" % self.of(inner + "*", uses)),
                ("std::vector", lambda inner: "array of %s" % self.of(inner, uses)),
                ("qf::Vector", lambda inner: "array of %s" % self.of(inner, uses))):
            inner = template_argument(cpp_type, template)
            if inner is not None:
                return render(inner)
        callback = template_argument(cpp_type, "jsb::Callback")
        if callback is not None:
            return self.callback(callback, uses)
        if cpp_type.endswith("*"):
            native = cpp_type[:-1].strip()
            if native in self.script_names:
                return self.script_names[native]
            if native in POINTER_SHAPES:
                return POINTER_SHAPES[native]
            if native in WITHOUT_SCRIPT_FORM:
                return "null (%s has no script form)" % WITHOUT_SCRIPT_FORM[native]
        enumeration = self.enumeration(cpp_type, uses)
        if enumeration is not None:
            return enumeration
        raise DescriptionError("no script shape for the native type %s: add it to the reference's tables "
                               "(tools/script_shapes.py)" % cpp_type)

    def without_script_form(self, cpp_type, uses):
        uses.unreachable = True
        native = bare(cpp_type)
        if native not in WITHOUT_SCRIPT_FORM:
            raise DescriptionError("no words for the native type %s, which no script value converts to "
                                   "(tools/script_shapes.py)" % cpp_type)
        return "no script form (%s)" % WITHOUT_SCRIPT_FORM[native]

    def callback(self, text, uses):
        signature = generate.split_top_level(text, ",")[0]
        match = re.match(r"^(.*?)\((.*)\)$", signature)
        if not match:
            raise DescriptionError("not a callback signature: %s" % text)
        result = self.of(match.group(1), uses)
        arguments = ", ".join(self.of(argument, uses) for argument in generate.split_top_level(match.group(2), ","))
        return "function(%s)%s" % (arguments, " → " + result if result else "")

    def default(self, text, cpp_type):
        """A C++ default as a script reader writes it."""
        text = text.strip()
        if text in DEFAULT_TEXTS:
            return DEFAULT_TEXTS[text]
        if text in RECORD_CONSTANTS:
            return RECORD_CONSTANTS[text]
        number = number_text(text)
        if number is not None:
            return number
        if text in self.declarations.constants:
            return number_text(self.declarations.constants[text]) or self.declarations.constants[text]
        outer, _, own = text.rpartition("::")
        enumeration = self.declarations.enumerations.get(outer)
        if enumeration is not None and own in dict(enumeration.values):
            return "%s (%d)" % (own, dict(enumeration.values)[own])
        match = re.match(r"^([\w:]+)\((.*)\)$", text)
        if match and match.group(1) in RECORD_FIELDS:
            values = [number_text(value) for value in generate.split_top_level(match.group(2), ",")]
            fields = RECORD_FIELDS[match.group(1)]
            if len(values) == len(fields) and None not in values:
                return "{%s}" % ", ".join("%s: %s" % pair for pair in zip(fields, values))
        raise DescriptionError("no script form for the default %s of a %s parameter (tools/script_shapes.py)"
                               % (text, cpp_type))


def qualified(namespace, name):
    return name if namespace == "global" else "%s.%s" % (namespace, name)
