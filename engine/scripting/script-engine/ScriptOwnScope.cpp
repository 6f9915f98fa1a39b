/*
 * Rewrites a script so that it can run a second time inside a block. inOwnScope() asks
 * scanTopLevel() what the script declares and then puts the text together. scanTopLevel() reads
 * the script twice, each time with a new Scanner from the start: once for the directives, once for
 * function declarations outside all brackets. The scanner does not parse: it remembers the token
 * before and a stack of open brackets, and from these it tells a regular expression from a
 * division and a template's "}" from a block's. Tokens are views into the script, which must
 * outlive them.
 */
#include "scripting/script-engine/ScriptOwnScope.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

enum class Kind { End, Word, Number, String, Template, Regex, Punctuator };

struct Token {
    // A default token also stands for the start of the file: regexMayFollow() and
    // beginsStatement() read End as nothing before.
    Kind kind = Kind::End;
    std::string_view text;
    bool newlineBefore = false; // a line ends between the token before and this one
    int depth = 0;              // brackets open before the token
};

// Whether the word, before "/", makes it a regular expression (and before "function", an expression).
bool isOperatorWord(std::string_view word)
{
    static const char* const kWords[] = {"return", "typeof", "instanceof", "in",  "of",    "new",  "delete",
                                         "void",   "throw",  "case",       "do",  "else",  "yield", "await",
                                         "export", "default"};
    return std::any_of(std::begin(kWords), std::end(kWords), [word](const char* known) { return word == known; });
}

// The script's tokens, as far as a scan needs them: words, literals and punctuators (one character
// each, but for the "${" of a template), with the brackets counted.
class Scanner {
public:
    explicit Scanner(std::string_view text) : _text(text)
    {
        if (_text.substr(0, 3) == kByteOrderMark) {
            _at = 3;
        }
    }

    Token next()
    {
        Token token;
        token.newlineBefore = skipBlanks();
        token.depth = static_cast<int>(_open.size());
        if (_at >= _text.size()) {
            _previous = token;
            return token;
        }
        const size_t start = _at;
        const unsigned char c = static_cast<unsigned char>(_text[_at]);
        if (isWordByte(c)) {
            for (; _at < _text.size(); ++_at) {
                const unsigned char byte = static_cast<unsigned char>(_text[_at]);
                // Bytes from 0x80 up count as word bytes, so that names in UTF-8 stay whole
                // without decoding. A no-break space (C2 A0) after a name would then be taken into
                // it, hence the test for a blank here.
                if (!isWordByte(byte) || (byte >= 0x80 && blankLength(_at) != 0)) {
                    break;
                }
            }
            token.kind = c >= '0' && c <= '9' ? Kind::Number : Kind::Word;
        } else if (c == '.' && _at + 1 < _text.size() && _text[_at + 1] >= '0' && _text[_at + 1] <= '9') {
            ++_at;
            while (_at < _text.size() && isWordByte(static_cast<unsigned char>(_text[_at]))) {
                ++_at;
            }
            token.kind = Kind::Number;
        } else if (c == '\'' || c == '"') {
            skipString(static_cast<char>(c));
            token.kind = Kind::String;
        } else if (c == '`') {
            ++_at;
            skipTemplate();
            token.kind = Kind::Template;
        } else if (c == '}' && !_open.empty() && _open.back() == '`') {
            // For `a${b}c` the tokens are "`a${", then "b" at depth 1, then "}c`". In `${{}}` the
            // first "}" finds a "{" on top of the stack and pops only that, so it does not resume
            // the template early.
            _open.pop_back();
            ++_at;
            skipTemplate();
            token.kind = Kind::Template;
        } else if (c == '/' && regexMayFollow()) {
            skipRegex();
            token.kind = Kind::Regex;
        } else {
            ++_at;
            token.kind = Kind::Punctuator;
            if (c == '(' || c == '[' || c == '{') {
                _open.push_back(static_cast<char>(c));
            } else if ((c == ')' || c == ']' || c == '}') && !_open.empty()) {
                _open.pop_back();
            }
        }
        _at = std::min(_at, _text.size()); // an escape at the very end steps past it
        token.text = _text.substr(start, _at - start);
        _previous = token;
        return token;
    }

private:
    static bool isWordByte(unsigned char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c == '\\' || c >= 0x80;
    }

    // at may be the end of the text but not past it, where compare() throws. Near the end it
    // compares the shorter rest, which then simply differs.
    bool startsWith(size_t at, const char* bytes) const { return _text.compare(at, std::strlen(bytes), bytes) == 0; }

    // The bytes of the blank (white space or line end) at at, 0 for none; newline tells a line end.
    size_t blankLength(size_t at, bool* newline = nullptr) const
    {
        static const char* const kLineEnds[] = {"\n", "\r", "\xE2\x80\xA8", "\xE2\x80\xA9"};
        static const char* const kSpaces[] = {" ",
                                              "\t",
                                              "\v",
                                              "\f",
                                              "\xC2\xA0",
                                              "\xEF\xBB\xBF",
                                              "\xE1\x9A\x80",
                                              "\xE2\x80\xAF",
                                              "\xE2\x81\x9F",
                                              "\xE3\x80\x80"};
        for (const char* end : kLineEnds) {
            if (startsWith(at, end)) {
                // Set but never cleared, so one flag serves a whole run of blanks. A "\r\n" is
                // read as two line ends of one byte.
                if (newline) {
                    *newline = true;
                }
                return std::strlen(end);
            }
        }
        for (const char* space : kSpaces) {
            if (startsWith(at, space)) {
                return std::strlen(space);
            }
        }
        // U+2000 to U+200A.
        const bool enSpaces = startsWith(at, "\xE2\x80") && at + 2 < _text.size() &&
                              static_cast<unsigned char>(_text[at + 2]) >= 0x80 &&
                              static_cast<unsigned char>(_text[at + 2]) <= 0x8A;
        return enSpaces ? 3 : 0;
    }

    // Skips white space, line ends and comments; whether a line ended among them.
    bool skipBlanks()
    {
        bool newline = false;
        while (_at < _text.size()) {
            if (const size_t length = blankLength(_at, &newline)) {
                _at += length;
            } else if (startsWith(_at, "//")) {
                while (_at < _text.size() && !isLineEnd(_at)) {
                    ++_at;
                }
            } else if (startsWith(_at, "/*")) {
                const size_t close = _text.find("*/", _at + 2);
                const size_t end = close == std::string_view::npos ? _text.size() : close + 2;
                for (; _at < end; ++_at) {
                    newline = newline || isLineEnd(_at);
                }
            } else {
                break;
            }
        }
        return newline;
    }

    bool isLineEnd(size_t at) const
    {
        return _text[at] == '\n' || _text[at] == '\r' || startsWith(at, "\xE2\x80\xA8") || startsWith(at, "\xE2\x80\xA9");
    }

    void skipString(char quote)
    {
        for (++_at; _at < _text.size() && _text[_at] != quote && !isLineEnd(_at); ++_at) {
            if (_text[_at] == '\\') {
                ++_at; // the escaped character, a line end included
            }
        }
        _at = std::min(_at + 1, _text.size());
    }

    // From inside a template literal to its end, or past a "${" that opens a substitution.
    void skipTemplate()
    {
        // A backslash hides the next byte, so an escaped backquote or "\${" does not end the
        // piece. The '`' pushed for "${" is what next() looks for at the matching "}".
        for (; _at < _text.size(); ++_at) {
            if (_text[_at] == '\\') {
                ++_at;
            } else if (_text[_at] == '`') {
                ++_at;
                return;
            } else if (startsWith(_at, "${")) {
                _at += 2;
                _open.push_back('`');
                return;
            }
        }
    }

    // A regular expression may stand where an operand may: not after an operand or a closing ")" or
    // "]" (a "}" mostly ends a block there).
    bool regexMayFollow() const
    {
        switch (_previous.kind) {
        case Kind::End:
            return true;
        case Kind::Word:
            return isOperatorWord(_previous.text);
        case Kind::Punctuator:
            return _previous.text != ")" && _previous.text != "]";
        default:
            return false;
        }
    }

    void skipRegex()
    {
        bool inClass = false;
        // In /[/]/g the slash inside the brackets belongs to the class, and the one after "]" ends
        // the expression. An unescaped line end stops the loop too.
        for (++_at; _at < _text.size() && !isLineEnd(_at); ++_at) {
            const char c = _text[_at];
            if (c == '\\') {
                ++_at;
            } else if (c == '[') {
                inClass = true;
            } else if (c == ']') {
                inClass = false;
            } else if (c == '/' && !inClass) {
                ++_at;
                break;
            }
        }
        while (_at < _text.size() && isWordByte(static_cast<unsigned char>(_text[_at]))) {
            ++_at; // the flags
        }
    }

    std::string_view _text;
    size_t _at = 0;
    std::vector<char> _open; // the brackets open, '`' for a template's substitution
    Token _previous;
};

bool isUseStrict(std::string_view literal)
{
    return literal == "'use strict'" || literal == "\"use strict\"";
}

// Whether the token goes on with the expression of the line before it (no statement ends there).
bool continuesExpression(const Token& token)
{
    if (token.kind == Kind::Word) {
        return token.text == "in" || token.text == "instanceof";
    }
    // Punctuators come one character at a time, so "=" stands for "==" and "=>" as well, and the
    // text is never empty here.
    return token.kind == Kind::Punctuator && std::string_view(".[(+-*/%,?=<>&|^").find(token.text[0]) != std::string_view::npos;
}

// The directives at the file's start: string literals each ending its statement.
bool hasUseStrictDirective(const std::string& script)
{
    Scanner scanner(script);
    Token token = scanner.next();
    while (token.kind == Kind::String) {
        const Token after = scanner.next();
        // 'a' on one line and 'use strict' on the next are two directives, while 'a' followed by a
        // line with + b is one expression, which ends the search.
        const bool endsStatement = (after.kind == Kind::Punctuator && (after.text == ";" || after.text == "}")) ||
                                   after.kind == Kind::End || (after.newlineBefore && !continuesExpression(after));
        if (!endsStatement) {
            return false;
        }
        if (isUseStrict(token.text)) {
            return true;
        }
        token = after.kind == Kind::Punctuator && after.text == ";" ? scanner.next() : after;
    }
    return false;
}

// Whether a "function" whose statement begins at start, the token before start being before, declares
// a function: it stands where a statement begins.
bool beginsStatement(const Token& before, const Token& start)
{
    switch (before.kind) {
    case Kind::End:
        return true;
    case Kind::Punctuator:
        // No opening bracket is listed, as the caller asks only at depth 0. A ")" or "]" needs a
        // line end after it: with a() on one line and function f on the next, a declaration
        // begins.
        return before.text == ";" || before.text == "}" || (start.newlineBefore && (before.text == ")" || before.text == "]"));
    case Kind::Word:
        // x, then function f on a new line, is a declaration; after typeof the function is an
        // operand even there.
        return start.newlineBefore && !isOperatorWord(before.text);
    default:
        return start.newlineBefore;
    }
}

} // namespace

ScriptTopLevel scanTopLevel(const std::string& script)
{
    ScriptTopLevel topLevel;
    topLevel.strict = hasUseStrictDirective(script);
    Scanner scanner(script);
    Token beforePrevious;
    Token previous;
    Token token = scanner.next();
    while (token.kind != Kind::End) {
        if (token.kind == Kind::Word && token.text == "function" && token.depth == 0) {
            // With async on the same line the statement begins at async, so the token before that
            // one decides. With a line end between them, async is a plain name and the declaration
            // begins at function.
            const bool afterAsync = previous.kind == Kind::Word && previous.text == "async" && !token.newlineBefore;
            if (beginsStatement(afterAsync ? beforePrevious : previous, afterAsync ? previous : token)) {
                Token name = scanner.next();
                if (name.kind == Kind::Punctuator && name.text == "*") {
                    name = scanner.next();
                }
                if (name.kind == Kind::Word) {
                    // Copied, as the token only views the script. A name declared twice is listed
                    // twice, which repeats the same assignment.
                    topLevel.functions.emplace_back(name.text);
                }
                token = name;
            }
        }
        beforePrevious = previous;
        previous = token;
        token = scanner.next();
    }
    return topLevel;
}

std::string inOwnScope(const std::string& script)
{
    const ScriptTopLevel topLevel = scanTopLevel(script);
    // The directive goes before the brace, since inside the block it would be a plain string.
    // "function f(){}" becomes "{this.f=f;function f(){}" with the closing brace on a line of its
    // own.
    std::string text = topLevel.strict ? "'use strict';{" : "{";
    for (const std::string& name : topLevel.functions) {
        // Functions declared in a block are set when it is entered, so the name already holds its
        // function above the declaration.
        text += "this." + name + "=" + name + ";";
    }
    const size_t start = script.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    text.append(script, start, std::string::npos);
    // Without the line end, a last line with a // comment would swallow the closing brace.
    text += "\n}";
    return text;
}
