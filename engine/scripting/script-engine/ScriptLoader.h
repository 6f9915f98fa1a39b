#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>

// How the script engine reads script files. For every script path an encrypted twin (the path
// with its extension replaced by ".jsc") may stand in: the first place of the search paths holding
// the script or its twin decides (an update's folder before the bundle), and within one place the
// twin. A twin is decrypted with the script key, and when the plain bytes are a zip archive its
// entry "encrypt.js" is the script. Main thread only.

// Replaces the script key; every later decryption uses it. The key is never printed.
void jsb_set_xxtea_key(const std::string& key);

// Installs the file-operation delegate into the script engine; does nothing while the engine
// already holds one.
void jsb_init_file_operation_delegate();

// Runs one script file through the engine; false when it cannot be read or fails to run. An
// absolute path, or one whose ".." components lead, out of the bundle and the writable path is
// refused. A file run again runs in a scope of its own, as require runs it.
bool jsb_run_script(const std::string& path);

// The script function require(path): runs the file for its caller and answers undefined. What the
// file throws (its syntax error too) is thrown on into the caller, and so is an error, also logged,
// for a path that is refused, missing or unreadable, and for a file required again while it is
// still being loaded (a cycle). An empty file runs as a blank one. A file run again in the same
// script machine, under a name run before there or from a file run before (an update's copy of a
// module is both), runs in a scope of its own (ScriptOwnScope.h): its var declarations and top-level
// functions replace the globals its first run made, whatever its mode, its let, const and class
// declarations are its own.
JSValueRef jsb_require(JSContextRef cx, JSObjectRef function, JSObjectRef thisObject, size_t argc,
                       const JSValueRef argv[], JSValueRef* exception);
