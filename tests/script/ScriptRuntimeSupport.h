#pragma once

// Shared by the tests of the script runtime: a running script machine per test, evaluation
// helpers, captured standard output, and the ".jsc" fixtures (XXTEA under a test key, zip archives).

#include "core/base/AutoreleasePool.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/Value.h"
#include "script/ScriptEngineFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace qf::test {

// Starts a script machine with the given registrations (after the class-type map hooks the module
// list would add) and cleans it up after the test.
class ScriptMachineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        se::ScriptEngine::getInstance()->cleanup();
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }

    static void startMachine(std::initializer_list<se::ScriptEngine::RegisterCallback> registrations)
    {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->addBeforeInitHook([] { BindingClassTypeMap::init(); });
        engine->addAfterCleanupHook([] { BindingClassTypeMap::destroy(); });
        engine->addRegisterCallback([](se::Object*) { return true; });
        for (se::ScriptEngine::RegisterCallback registration : registrations) {
            engine->addRegisterCallback(registration);
        }
        ASSERT_TRUE(engine->start());
    }

    // The script's result; a failed evaluation fails the test.
    static se::Value eval(const std::string& code)
    {
        se::Value result;
        EXPECT_TRUE(se::ScriptEngine::getInstance()->evalString(code.c_str(), -1, &result, "test.js")) << code;
        return result;
    }

    // The script's result as JSON text (undefined gives "undefined").
    static std::string evalJson(const std::string& code)
    {
        const se::Value result = eval("(function(){ var r = (" + code + "); return r === undefined ? 'undefined' : "
                                      "JSON.stringify(r); })()");
        return result.isString() ? result.toString() : "<not a string>";
    }

    static bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// XXTEA encryption with the plain length in the last word, as ".jsc" files are made.
inline std::string encryptScript(const std::string& plain, const std::string& key)
{
    std::vector<uint32_t> words((plain.size() + 3) / 4 + 1, 0);
    for (size_t i = 0; i < plain.size(); ++i) {
        words[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(plain[i])) << (8 * (i % 4));
    }
    words.back() = static_cast<uint32_t>(plain.size());
    if (words.size() < 2) {
        words.insert(words.begin(), 0);
    }
    uint32_t k[4] = {};
    for (size_t i = 0; i < key.size() && i < 16; ++i) {
        k[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(key[i])) << (8 * (i % 4));
    }
    const size_t n = words.size();
    uint32_t sum = 0;
    uint32_t z = words[n - 1];
    for (size_t rounds = 6 + 52 / n; rounds > 0; --rounds) {
        sum += 0x9E3779B9;
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n; ++p) {
            const uint32_t y = words[(p + 1) % n];
            z = words[p] += (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
        }
    }
    std::string bytes;
    for (uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>(word >> shift);
        }
    }
    return bytes;
}

// A deflated zip archive of (name, contents) entries.
inline std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    const TempDir dir;
    const std::string path = dir.path() + "archive.zip";
    zipFile writer = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(writer, nullptr);
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        EXPECT_EQ(zipOpenNewFileInZip(writer, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(writer, entry.second.data(), static_cast<unsigned>(entry.second.size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(writer), ZIP_OK);
    }
    EXPECT_EQ(zipClose(writer, nullptr), ZIP_OK);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace qf::test
