#pragma once

#include <string>
#include <vector>

// A script file run again in the script machine that ran it before (require of a module an update
// changed, or of any file twice) runs in a scope of its own: inside a block, so that its let, const
// and class declarations are bindings of this run instead of clashing with the globals of its first
// run, while its var declarations and its top-level functions replace the globals of their names, as
// a first run's would. A block keeps the functions declared in it to itself in strict code, so the
// functions are set on the global object as the block begins (where a first run hoists them). A
// 'use strict' directive stays in force, also after a byte-order mark, blanks or comments. The block
// opens on the file's first line, so line numbers stay the file's.

// What a file declares at its top level that decides how it runs again.
struct ScriptTopLevel {
    bool strict = false;
    // The names of its top-level function declarations (async and generator ones included).
    std::vector<std::string> functions;
};

// Read with a scanner that knows comments, strings, template literals and regular expressions
// (told from division by the token before, as a parser does in all but contrived code); a file
// that does not parse reads as far as it can, and its run reports the error.
ScriptTopLevel scanTopLevel(const std::string& script);

// The text to run again: the script in a block, its functions set on the global object first.
std::string inOwnScope(const std::string& script);
