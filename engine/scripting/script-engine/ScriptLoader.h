#pragma once

#include <string>

// How the script engine reads script files. For every script path an encrypted twin (the path
// with its extension replaced by ".jsc") is preferred when it exists: it is decrypted with the
// script key, and when the plain bytes are a zip archive its entry "encrypt.js" is the script.
// Main thread only.

// Replaces the script key; every later decryption uses it. The key is never printed.
void jsb_set_xxtea_key(const std::string& key);

// Installs the file-operation delegate into the script engine; does nothing while the engine
// already holds one.
void jsb_init_file_operation_delegate();

// Runs one script file through the engine; false when it cannot be read or fails to run. A path
// whose ".." components lead out of the bundle and the writable path is refused.
bool jsb_run_script(const std::string& path);
