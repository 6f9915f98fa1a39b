#pragma once

// Shared by the fuzz targets: a file service that serves a few files from memory, so that nothing a
// fuzzed script or map names reaches the real file system; for the script targets also ".jsc"
// encryption, and values that fight back when native functions convert them.

#include "core/base/Data.h"
#include "core/files/FileUtils.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qf::fuzz {

class MemoryFileUtils : public FileUtils {
public:
    // Installs a new instance as the file service and returns it (owned by FileUtils).
    static MemoryFileUtils* install()
    {
        auto* files = new MemoryFileUtils();
        FileUtils::setDelegate(files);
        return files;
    }

    std::map<std::string, std::string> files;

    std::string getWritablePath() const override { return kRoot; }
    bool isFileExist(const std::string& name) const override { return files.count(name) != 0; }
    // A name already resolved (under the root) resolves to itself, as real full paths do.
    std::string fullPathForFilename(const std::string& name) const override
    {
        if (contentsOf(name) == nullptr) {
            return "";
        }
        return name.compare(0, kRoot.size(), kRoot) == 0 ? name : kRoot + name;
    }
    // Files are read by name or by full path.
    std::string getStringFromFile(const std::string& name) override
    {
        const std::string* contents = contentsOf(name);
        return contents ? *contents : "";
    }
    Data getDataFromFile(const std::string& name) override
    {
        Data data;
        const std::string* contents = contentsOf(name);
        if (contents && !contents->empty()) {
            data.copy(reinterpret_cast<const unsigned char*>(contents->data()), static_cast<ssize_t>(contents->size()));
        }
        return data;
    }

protected:
    bool isFileExistInternal(const std::string& path) const override { return isFileExist(path); }

private:
    static inline const std::string kRoot = "/memory/";

    const std::string* contentsOf(const std::string& name) const
    {
        auto found = files.find(name);
        if (found == files.end() && name.compare(0, kRoot.size(), kRoot) == 0) {
            found = files.find(name.substr(kRoot.size()));
        }
        return found == files.end() ? nullptr : &found->second;
    }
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

// Defines __fuzzHostileCall(f, a, b, argc): calls native function f with argc (0 to 2) of the
// hostile values a and b; every index wraps around its list. The values throw from proxy traps,
// getters, toString and valueOf, or are revoked, detached, self-referring or deeply nested.
inline const char* hostileValuesScript()
{
    return R"(
var __fuzzHostileCall = (function () {
    var everyTrap = new Proxy({}, {get: function (h, trap) { return function () { throw 'trap ' + trap; }; }});
    var revocable = Proxy.revocable({}, {});
    revocable.revoke();
    var detached = new ArrayBuffer(8);
    try { detached.transfer(); } catch (e) {}
    var selfReferring = {};
    selfReferring.self = selfReferring;
    var deep = JSON.parse('{"x":['.repeat(400) + '1' + ']}'.repeat(400));
    var values = [
        new Proxy({}, everyTrap),
        new Proxy([], everyTrap),
        new Proxy(function () {}, everyTrap),
        new Proxy({}, {has: function () { throw 'has'; }}),
        new Proxy({}, {ownKeys: function () { throw 'keys'; }}),
        revocable.proxy,
        {get x() { throw 'x'; }, get y() { throw 'y'; }, get length() { throw 'length'; }},
        {toString: function () { throw 'text'; }, valueOf: function () { throw 'number'; }},
        {x: {valueOf: function () { throw 'x number'; }}, y: 1},
        [{toString: function () { throw 'element'; }}],
        {__qf_private_data: new Proxy({}, {})},
        {length: 4294967295},
        Object.create(null),
        selfReferring,
        deep,
        detached,
        new Float32Array(3),
        Symbol('symbol'),
        10n,
        'QFFuzz', 'echo:', 1.5, NaN, -0, null, undefined, true,
    ];
    var bridge = new JavaScriptObjCBridge();
    var natives = [
        console.log, console.debug, console.info, console.warn, console.error, console.assert, log,
        qf.pAdd, qf.pDistance, qf.pNeg, qf.pMult, qf.pClamp, qf.pNormalize, qf.pLength, qf.assert,
        require, __isObjectValid, __getOS, __getVersion, performance.now, __jsc__.garbageCollect,
        function (a, b) { return bridge.callStaticMethod(a, b); },
        function (a, b) { return bridge.callStaticMethod('QFFuzz', 'sum:with:', a, b); },
        function (a, b) { return bridge.callStaticMethod.call(a, b); },
        function (a, b) { return new JavaScriptObjCBridge(a, b); },
    ];
    return function (f, a, b, argc) {
        var args = [values[a % values.length], values[b % values.length]].slice(0, argc % 3);
        return natives[f % natives.length].apply(null, args);
    };
})();
)";
}

} // namespace qf::fuzz
