"""Reads the enumerations and the scalar constants that C++ headers declare, under their qualified
names, so that the script API reference can give an enumeration's values and a default's value as
the compiler sees them.

It understands the plain forms the engine's headers use: namespaces (nested ones too), classes and
structs, `enum` and `enum class` with an underlying type, enumerators whose values are integer
expressions over literals and earlier enumerators, and `static constexpr` / `static const` /
`constexpr` scalars initialised with a literal. Function bodies and initialisers are skipped.
Python 3, standard library only.
"""

import os
import re

# Numbers, names, and the punctuation the reader looks at ("::" and the shifts as one token each).
TOKEN = re.compile(r"""
    (?:0[xX][0-9a-fA-F']+|\d[\d']*\.?\d*(?:[eE][+-]?\d+)?|\.\d+(?:[eE][+-]?\d+)?)[uUlLfF]*
  | [A-Za-z_][A-Za-z0-9_]*
  | ::|<<|>>
  | [{}();,=:<>+\-*/|&~^!?.\[\]%]
""", re.VERBOSE)

COMMENT_OR_LITERAL = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.DOTALL)
DIRECTIVE = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.MULTILINE)
CLASS_KEYWORDS = ("class", "struct", "union")
# Words between `class` and the class's name, or after it, that are not its name.
NOT_A_CLASS_NAME = {"final", "alignas"}
INTEGER_SUFFIX = re.compile(r"[uUlL]+$")


class Enumeration:
    """An enumeration: its qualified name and its (name, value) pairs in declaration order; a value
    is None when it is not an integer expression this reader can work out."""

    def __init__(self, name, values, header):
        self.name = name
        self.values = values
        self.header = header


class Declarations:
    def __init__(self):
        self.enumerations = {}  # qualified name -> Enumeration
        self.constants = {}  # qualified name -> the literal's text


def blank(match):
    """Comments, literals and directives give way to blanks (their line breaks kept)."""
    return "\n" * match.group(0).count("\n") or " "


def tokens_of(text):
    text = DIRECTIVE.sub(blank, COMMENT_OR_LITERAL.sub(blank, text))
    return [match.group(0) for match in TOKEN.finditer(text)]


def number_value(text):
    """The value of an integer literal, else None (a floating-point literal is a constant's text)."""
    text = text.replace("'", "")
    plain = INTEGER_SUFFIX.sub("", text)
    try:
        return int(plain, 0)
    except ValueError:
        return None


def evaluate(expression, known):
    """An enumerator's integer value: literals, earlier enumerators and integer operators only."""
    pieces = []
    for token in expression:
        if token in known:
            if known[token] is None:
                return None
            pieces.append("(%d)" % known[token])
        elif re.match(r"^[0-9]", token):
            value = number_value(token)
            if value is None:
                return None
            pieces.append(str(value))
        elif token in ("(", ")", "+", "-", "*", "/", "%", "|", "&", "~", "^", "<<", ">>"):
            pieces.append("//" if token == "/" else token)
        else:
            return None
    try:
        value = eval(" ".join(pieces), {"__builtins__": {}}, {})  # noqa: S307  (digits and operators only)
    except (SyntaxError, TypeError, ZeroDivisionError):
        return None
    return value if isinstance(value, int) else None


def split_commas(tokens):
    parts, depth, current = [], 0, []
    for token in tokens:
        if token in "(<[{":
            depth += 1
        elif token in ")>]}":
            depth -= 1
        if token == "," and depth == 0:
            parts.append(current)
            current = []
        else:
            current.append(token)
    if current:
        parts.append(current)
    return parts


def enumerators(body):
    values, known = [], {}
    previous = -1
    for part in split_commas(body):
        if not part or not re.match(r"^[A-Za-z_]", part[0]):
            continue
        name = part[0]
        if len(part) > 2 and part[1] == "=":
            value = evaluate(part[2:], known)
        else:
            value = None if previous is None else previous + 1
        values.append((name, value))
        known[name] = value
        previous = value
    return values


def matching_brace(tokens, start):
    depth = 0
    for index in range(start, len(tokens)):
        if tokens[index] == "{":
            depth += 1
        elif tokens[index] == "}":
            depth -= 1
            if depth == 0:
                return index
    return len(tokens) - 1


def class_name(statement):
    """The name a class or struct head declares, or None for other statements."""
    for position, token in enumerate(statement):
        if token in CLASS_KEYWORDS:
            if "(" in statement or "=" in statement[:position]:
                return None
            name = None
            for following in statement[position + 1:]:
                if following in (":", "<", "{") or following in NOT_A_CLASS_NAME:
                    break
                if re.match(r"^[A-Za-z_]\w*$", following):
                    name = following
            return name
    return None


CONSTANT = re.compile(r"^(?:static|inline|constexpr|const|\s)+[\w:<>\s]*?\b(\w+)\s*=\s*([-+]?\s*[\d.][\w.']*)$")


def qualify(scopes, name):
    """A name declared inside the scopes (anonymous namespaces and linkage blocks add nothing)."""
    return "::".join([scope for scope in scopes if scope] + [name])


def read_header(path, declarations):
    with open(path, encoding="utf-8", errors="replace") as source:
        tokens = tokens_of(source.read())
    scopes = []  # qualified names of the namespaces and classes around the current token
    statement = []
    index = 0
    while index < len(tokens):
        token = tokens[index]
        if token == "{":
            end = matching_brace(tokens, index)
            if "enum" in statement:
                names = [t for t in statement[statement.index("enum") + 1:] if re.match(r"^[A-Za-z_]\w*$", t)]
                names = [t for t in names if t not in CLASS_KEYWORDS]
                if names:
                    qualified = qualify(scopes, names[0])
                    declarations.enumerations[qualified] = Enumeration(
                        qualified, enumerators(tokens[index + 1:end]), path)
                index = end + 1
                statement = []
                continue
            if "namespace" in statement:
                scopes.append("".join(statement[statement.index("namespace") + 1:]) or None)
                statement = []
                index += 1
                continue
            if "extern" in statement:
                scopes.append(None)
                statement = []
                index += 1
                continue
            name = class_name(statement)
            if name is not None:
                scopes.append(name)
                statement = []
                index += 1
                continue
            # A function body or an initialiser: nothing in it is a declaration of interest.
            index = end + 1
            statement = []
            continue
        if token == "}":
            if scopes:
                scopes.pop()
            statement = []
        elif token == ";":
            match = CONSTANT.match(" ".join(statement))
            if match and ("constexpr" in statement or "const" in statement):
                declarations.constants[qualify(scopes, match.group(1))] = match.group(2).replace(" ", "")
            statement = []
        elif token in ("public", "private", "protected") and index + 1 < len(tokens) and tokens[index + 1] == ":":
            statement = []
            index += 2
            continue
        else:
            statement.append(token)
        index += 1


def read_headers(folders):
    """Every header (.h, .hpp) under the folders."""
    declarations = Declarations()
    for folder in folders:
        for root, directories, files in os.walk(folder):
            directories.sort()
            for name in sorted(files):
                if name.endswith((".h", ".hpp")):
                    read_header(os.path.join(root, name), declarations)
    return declarations
