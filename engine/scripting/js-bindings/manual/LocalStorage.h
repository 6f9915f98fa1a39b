#pragma once

#include <string>

// The key-value store behind the script's sys.localStorage: one SQLite database with the table
// "data" (text key, text value), four statements prepared at open time and reused for every call.
// Keys and values only ever reach SQLite as bound parameters, so no text changes a statement; they
// are bound and read with their lengths, so a text is kept whole, NUL characters included. Every
// write commits on its own (SQLite's journal keeps the file whole across a crash between writes).
// Several processes may share the file (games on one Documents folder): the store is in
// write-ahead-log mode, and a call waits up to a few seconds for another process's write. A store
// the game cannot write (a read-only folder, a folder and file of another user) is opened for
// reading, with one line that says so: every read answers (the saves still in its log too), every
// write fails with its line, and no file is made beside it. Reads see what another game writes into
// that store later, also when this game opened it first.
//
// Failures print their line ("Error initializing DB", "Error in localStorage.setItem()", ...), with
// SQLite's reason after a colon when it gives one, and return false; nothing throws. A failed open
// adds SQLite's reason and the file's path to its line; the store then stays marked open and fails
// every call, each printing its own line.
// Main thread only (one connection per process, no locks of its own).

// Opens the store once, at fullPath; an empty path opens a database in memory. False when the
// database or its statements could not be made (the store is marked open all the same).
bool localStorageInit(const std::string& fullPath);
// Finalizes the statements and closes the database, when open.
void localStorageFree();
bool localStorageSetItem(const std::string& key, const std::string& value);
// True, with the text in outValue, when the key has a row with a non-null value.
bool localStorageGetItem(const std::string& key, std::string* outValue);
bool localStorageRemoveItem(const std::string& key);
bool localStorageClear();
