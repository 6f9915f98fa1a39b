/*
 * Turns manifest JSON into versions, an asset table and search paths, compares two manifests and
 * writes changes back. A text must pass the depth check and a parse into a scratch document before
 * it replaces the JSON held in _document. The version keys are then read from it, followed for a
 * project manifest by the package URL, assets and search paths. The fields serve comparisons and
 * the JSON serves writing, so setUpdating and markAssetState change both. A failed parse keeps the
 * previous JSON, which is why parseFile and parseJSONString test parseFailed as well as the JSON's
 * type.
 */
#include "assets-update/Manifest.h"

#include "assets-update/AssetUrl.h"
#include "assets-update/DurableFiles.h"
#include "assets-update/PathConfinement.h"
#include "core/base/Log.h"
#include "core/files/FileUtils.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace qf {
namespace extension {

namespace {

// Reading, writing and freeing JSON recurse once per level: deeper text is refused before parsing.
constexpr int kMaxNestingDepth = 256;

using Value = rapidjson::Value;

std::string textOf(const Value& value)
{
    // The stored length is passed because a JSON string may contain a zero character, at which a
    // plain C string would end.
    return std::string(value.GetString(), value.GetStringLength());
}

const Value* member(const Value& object, const char* name)
{
    // FindMember needs a JSON object, so callers check IsObject before they look inside a value.
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// A missing member, or one that is not a string, leaves the field as it was, so a default set
// beforehand stands, such as the key used as an asset's path.
void readString(const Value& object, const char* name, std::string* field)
{
    const Value* value = member(object, name);
    if (value && value->IsString()) {
        *field = textOf(*value);
    }
}

// Whether brackets nest deeper than the limit anywhere outside strings.
bool nestsTooDeep(const std::string& text)
{
    int depth = 0;
    bool inString = false;
    for (size_t index = 0; index < text.size(); ++index) {
        const char character = text[index];
        if (inString) {
            if (character == '\\') {
                // The character after a backslash is skipped, so an escaped quote does not end the
                // string and brackets after it stay uncounted.
                ++index;
            } else if (character == '"') {
                inString = false;
            }
        } else if (character == '"') {
            inString = true;
        } else if (character == '[' || character == '{') {
            if (++depth > kMaxNestingDepth) {
                return true;
            }
        } else if (character == ']' || character == '}') {
            // An unmatched closer can take the depth below zero, but the parser stops with an
            // error at that same closer and never enters the brackets behind it.
            --depth;
        }
    }
    return false;
}

// One "%d" of sscanf: skips white space, reads an optional sign and digits (clamped to int).
enum class ScanResult { CONVERTED, MISMATCH, END };

ScanResult scanNumber(const char** cursor, int* number)
{
    const char* text = *cursor;
    // strtol would skip white space too; doing it here first tells a text that has ended from one
    // that goes on with something other than a number.
    while (*text && std::isspace(static_cast<unsigned char>(*text))) {
        ++text;
    }
    if (!*text) {
        return ScanResult::END;
    }
    char* end = nullptr;
    // strtol saturates at the limits of long, which may be wider than int; the clamp below then
    // makes 99999999999 INT_MAX instead of a wrapped value.
    const long value = std::strtol(text, &end, 10);
    if (end == text) {
        return ScanResult::MISMATCH;
    }
    *number = static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
    *cursor = end;
    return ScanResult::CONVERTED;
}

// As sscanf(text, "%d.%d.%d.%d", ...): the count converted, or -1 when the text ends (or is blank)
// before the first number.
int scanVersion(const std::string& version, int numbers[4])
{
    // "1.2" gives 2, because the text ends where the next dot should be; "1.x" gives 1, "x" gives
    // 0 and an empty text -1. Numbers not reached keep what the caller put in the array.
    const char* cursor = version.c_str();
    for (int index = 0; index < 4; ++index) {
        if (index > 0) {
            if (*cursor != '.') {
                return index;
            }
            ++cursor;
        }
        const ScanResult result = scanNumber(&cursor, &numbers[index]);
        if (result != ScanResult::CONVERTED) {
            return index == 0 && result == ScanResult::END ? -1 : index;
        }
    }
    return 4;
}

std::string withForwardSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Two assets name one file with different md5s: the second is left out.
void logFileClash(const std::string& firstKey, const ManifestAsset& firstAsset, const std::string& key,
                  const ManifestAsset& asset)
{
    log("Manifest: assets \"%s\" (md5 \"%s\") and \"%s\" (md5 \"%s\") name one file \"%s\" with different contents; "
        "\"%s\" is left out",
        firstKey.c_str(), firstAsset.md5.c_str(), key.c_str(), asset.md5.c_str(), asset.path.c_str(), key.c_str());
}

// The names of one JSON object met so far. RapidJSON keeps a name written twice as two members, and
// a lookup finds the first: a later one is said in a line, and refused where it would be read in part
// (an asset whose path would be booked under the first one's key).
class MemberNames {
public:
    // Only the pointer is kept, so the text must outlive this object; the callers pass literals.
    explicit MemberNames(const char* object) : _object(object) {}

    // False, after a line naming it, when the name came before in the object.
    bool isFirst(const std::string& name)
    {
        if (_seen.insert(name).second) {
            return true;
        }
        log("Manifest: %s has \"%s\" more than once; only the first is read", _object, name.c_str());
        return false;
    }

private:
    const char* _object;
    std::unordered_set<std::string> _seen;
};

// Logs each name the object has more than once.
void logRepeatedNames(const Value& object, const char* what)
{
    MemberNames names(what);
    for (auto entry = object.MemberBegin(); entry != object.MemberEnd(); ++entry) {
        names.isFirst(textOf(entry->name));
    }
}

} // namespace

// Keeps the RapidJSON types out of the header. json is a null value until a first parse succeeds,
// so IsObject is false until then. parseFailed speaks of the latest text given to parse, while
// json may still come from an earlier one.
struct Manifest::Document {
    rapidjson::Document json;
    bool parseFailed = false;
};

Manifest::Manifest(const std::string& manifestUrl) : _document(new Document())
{
    if (!manifestUrl.empty()) {
        parseFile(manifestUrl);
    }
}

Manifest::Manifest(const std::string& content, const std::string& rootFolder) : _document(new Document())
{
    if (!content.empty()) {
        parseJSONString(content, rootFolder);
    }
}

Manifest::~Manifest() = default;

// The flags say whether there is anything to empty. The root folder, package URL, updating flag
// and JSON are left standing; readVersionFile may read that JSON again when its file gives none.
void Manifest::clear()
{
    if (_versionLoaded || _loaded) {
        _groups.clear();
        _groupVersions.clear();
        _remoteManifestUrl.clear();
        _remoteVersionUrl.clear();
        _version.clear();
        _engineVersion.clear();
        _versionLoaded = false;
    }
    if (_loaded) {
        _assets.clear();
        _searchPaths.clear();
        _loaded = false;
    }
}

void Manifest::parse(const std::string& content, const std::string& source)
{
    if (nestsTooDeep(content)) {
        log("Manifest: %s nests deeper than %d levels; not read", source.c_str(), kMaxNestingDepth);
        _document->parseFailed = true;
        return;
    }
    // Parsing goes into a scratch document so that a syntax error cannot damage the JSON already
    // held. Swap exchanges the allocators along with the values, and the old content is freed with
    // the scratch document.
    rapidjson::Document parsed;
    parsed.Parse(content.data(), content.size());
    if (parsed.HasParseError()) {
        log("Manifest: %s is not valid JSON (%s at offset %zu)", source.c_str(),
            rapidjson::GetParseError_En(parsed.GetParseError()), parsed.GetErrorOffset());
        _document->parseFailed = true;
        return;
    }
    _document->json.Swap(parsed);
    _document->parseFailed = false;
}

// True means only that a text was handed to parse, not that it was valid: the caller looks at
// parseFailed for that. On false, the JSON and parseFailed are still those of an earlier read,
// though the fields have been cleared.
bool Manifest::readFileIntoDocument(const std::string& url)
{
    clear();
    FileUtils* fileUtils = FileUtils::getInstance();
    if (!fileUtils || !fileUtils->isFileExist(url)) {
        return false;
    }
    const std::string content = fileUtils->getStringFromFile(url);
    if (content.empty()) {
        return false;
    }
    parse(content, url);
    return true;
}

void Manifest::parseFile(const std::string& manifestUrl)
{
    // A missing or empty file is no manifest, whatever an earlier parse left in the document.
    if (!readFileIntoDocument(manifestUrl) || _document->parseFailed || !_document->json.IsObject()) {
        return;
    }
    // "updates/project.manifest" gives the root "updates/", with its separator, since paths are
    // later joined by plain concatenation. A bare file name leaves the root as it was.
    const size_t separator = manifestUrl.find_last_of("/\\");
    if (separator != std::string::npos) {
        _rootFolder = manifestUrl.substr(0, separator + 1);
    }
    readManifestKeys();
}

void Manifest::readVersionFile(const std::string& versionUrl)
{
    readFileIntoDocument(versionUrl);
    // The result of the read and parseFailed are passed over on purpose here: any JSON object
    // still held will do. _loaded stays false, as clear has reset it and only readManifestKeys
    // sets it.
    if (_document->json.IsObject()) {
        readVersionKeys();
    }
}

void Manifest::parseJSONString(const std::string& content, const std::string& rootFolder)
{
    // Nothing is cleared first: groups and search paths are appended to those present, and an
    // asset key already in the table keeps its old entry. With an empty text, the JSON already
    // held is read again under the new root.
    if (!content.empty()) {
        parse(content, "the manifest text");
    }
    if (!_document->parseFailed && _document->json.IsObject()) {
        _rootFolder = rootFolder;
        readManifestKeys();
    }
}

void Manifest::readVersionKeys()
{
    const Value& root = _document->json;
    logRepeatedNames(root, "the manifest");
    readString(root, "remoteManifestUrl", &_remoteManifestUrl);
    readString(root, "remoteVersionUrl", &_remoteVersionUrl);
    readString(root, "version", &_version);
    const Value* groups = member(root, "groupVersions");
    if (groups && groups->IsObject()) {
        MemberNames names("\"groupVersions\"");
        for (auto group = groups->MemberBegin(); group != groups->MemberEnd(); ++group) {
            const std::string name = textOf(group->name);
            // Every occurrence stays in the list that versions compare by; the first gives the version.
            names.isFirst(name);
            _groups.push_back(name);
            // A version that is not a string, such as the number 3, is stored as "0". emplace does
            // not overwrite, so {"a":"1","a":"2"} lists "a" twice with version "1".
            _groupVersions.emplace(name, group->value.IsString() ? textOf(group->value) : std::string("0"));
        }
    }
    readString(root, "engineVersion", &_engineVersion);
    const Value* updating = member(root, "updating");
    if (updating && updating->IsBool()) {
        _updating = updating->GetBool();
    }
    // Set even when no key was found, because clear relies on it to know that the version fields
    // may need emptying.
    _versionLoaded = true;
}

void Manifest::readManifestKeys()
{
    readVersionKeys();
    const Value& root = _document->json;
    const Value* packageUrl = member(root, "packageUrl");
    if (packageUrl && packageUrl->IsString()) {
        _packageUrl = textOf(*packageUrl);
        // "base" becomes "base/", while an empty URL stays empty and does not turn into "/".
        if (!_packageUrl.empty() && _packageUrl.back() != '/') {
            _packageUrl += '/';
        }
    }
    readAssets();
    readSearchPaths();
    // Set last, after the tables are filled; setUpdating refuses to work until then.
    _loaded = true;
}

void Manifest::readAssets()
{
    const Value* assets = member(_document->json, "assets");
    if (!assets || !assets->IsObject()) {
        return;
    }
    // By file, the key that named it first: two keys may name one file only with one md5.
    std::unordered_map<std::string, std::string> keyOfFile;
    MemberNames keys("\"assets\"");
    for (auto entry = assets->MemberBegin(); entry != assets->MemberEnd(); ++entry) {
        const std::string key = textOf(entry->name);
        // Checked before the entry's content, so a first occurrence that is left out further down
        // still blocks the later ones. markAssetState depends on this: its lookup in the JSON also
        // finds the first.
        if (!keys.isFirst(key)) {
            continue;
        }
        if (!entry->value.IsObject()) {
            log("Manifest: asset \"%s\" is not an object; left out", key.c_str());
            continue;
        }
        const Value& object = entry->value;
        ManifestAsset asset;
        asset.path = key;
        readString(object, "md5", &asset.md5);
        readString(object, "path", &asset.path);
        if (const Value* compressed = member(object, "compressed"); compressed && compressed->IsBool()) {
            asset.compressed = compressed->GetBool();
        }
        const Value* size = member(object, "size");
        // IsInt is false for fractions and for numbers beyond the int range; these count as 0, the
        // value for a size not given.
        asset.size = size && size->IsInt() ? size->GetInt() : 0;
        const Value* state = member(object, "downloadState");
        // Without a state the asset is UNTRACKED, which collectResumeUnits passes over. Integers
        // outside the enum are kept as they are and lead to a download.
        asset.downloadState = state && state->IsInt() ? state->GetInt() : UNTRACKED;
        // A manifest made on Windows separates with "\\".
        const std::string path = withForwardSlashes(asset.path);
        if (!path.empty() && path.back() == '/') {
            log("Manifest: asset \"%s\" names a folder (\"%s\" ends in a separator), not a file; left out",
                key.c_str(), asset.path.c_str());
            continue;
        }
        // The last test catches a path that stays inside the folder but normalises to nothing, and
        // so names no file.
        if (path.empty() || !staysInsideFolder(path) || normalisedPath(path).empty()) {
            log("Manifest: asset \"%s\" has a path outside the manifest's folder; left out", key.c_str());
            continue;
        }
        // One spelling for each file ("./res/p.txt" is "res/p.txt"): versions compare their paths.
        asset.path = normalisedPath(path);
        // emplace keeps the first key for a file and reports whether this one is it. If "a" names
        // "res/p.txt" and "b" names "./res/p.txt", both stay when their md5 texts are equal; when
        // they differ, "b" is dropped, as one file cannot match both. The texts are compared
        // exactly, so a difference in letter case counts as a clash.
        const auto [first, isFirst] = keyOfFile.emplace(asset.path, key);
        const auto firstAsset = isFirst ? _assets.end() : _assets.find(first->second);
        if (firstAsset != _assets.end() && firstAsset->second.md5 != asset.md5) {
            logFileClash(first->second, firstAsset->second, key, asset);
            continue;
        }
        _assets.emplace(key, std::move(asset));
    }
}

void Manifest::readSearchPaths()
{
    const Value* paths = member(_document->json, "searchPaths");
    if (!paths || !paths->IsArray()) {
        return;
    }
    for (const Value& path : paths->GetArray()) {
        // Entries that are not strings are passed over without a log line.
        if (!path.IsString()) {
            continue;
        }
        const std::string entry = withForwardSlashes(textOf(path));
        if (!staysInsideFolder(entry)) {
            log("Manifest: search path \"%s\" leaves the manifest's folder; left out", entry.c_str());
            continue;
        }
        _searchPaths.push_back(normalisedPath(entry));
    }
}

void Manifest::setUpdating(bool updating)
{
    rapidjson::Document& json = _document->json;
    // Reading a version file does not set _loaded, so after one neither the JSON nor the field
    // changes here.
    if (!_loaded || !json.IsObject()) {
        return;
    }
    const auto found = json.FindMember("updating");
    if (found != json.MemberEnd() && found->value.IsBool()) {
        found->value.SetBool(updating);
    } else {
        // RapidJSON refers to a literal name without copying it. The member must come from the
        // document's own allocator to live as long as the JSON.
        json.AddMember("updating", Value(updating), json.GetAllocator());
    }
    _updating = updating;
}

void Manifest::markAssetState(const std::string& key, AssetDownloadState state)
{
    const auto asset = _assets.find(key);
    if (asset == _assets.end()) {
        return;
    }
    // The table is changed first and keeps the new state even if one of the checks below finds no
    // matching place in the JSON.
    asset->second.downloadState = state;
    rapidjson::Document& json = _document->json;
    if (!json.IsObject()) {
        return;
    }
    const auto assets = json.FindMember("assets");
    if (assets == json.MemberEnd() || !assets->value.IsObject()) {
        return;
    }
    // StringRef does not copy: this name is good only while key lives, which is enough for a
    // lookup but not for storing it.
    const Value name(rapidjson::StringRef(key.data(), key.size()));
    const auto entry = assets->value.FindMember(name);
    if (entry == assets->value.MemberEnd() || !entry->value.IsObject()) {
        return;
    }
    const auto field = entry->value.FindMember("downloadState");
    if (field != entry->value.MemberEnd() && field->value.IsInt()) {
        field->value.SetInt(state);
    } else {
        // Assets that came without a state gain the member here, so a manifest written and read
        // back resumes from it.
        entry->value.AddMember("downloadState", Value(static_cast<int>(state)), json.GetAllocator());
    }
}

std::string Manifest::toJSON() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    // Writes the whole JSON and not the fields, which carries unknown members through. Before any
    // successful parse the JSON is null and the text is "null".
    _document->json.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool Manifest::writeToFile(const std::string& path) const
{
    FileUtils* fileUtils = FileUtils::getInstance();
    const std::string target = fileUtils ? fileUtils->getSuitableFOpen(path) : path;
    // Without the flush the exchange holds against a kill, but a power cut is not covered.
    if (!replaceFile(target, toJSON(), false)) {
        // errno still belongs to the failed step here; a call placed before this line could change
        // it.
        log("Manifest: cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

std::string Manifest::searchPathUnderRoot(const std::string& entry) const
{
    // No separator is put between the two, so the root must bring its own: "updates/" and "res"
    // give "updates/res/". An empty entry gives the root itself.
    std::string path = _rootFolder + entry;
    if (!entry.empty() && entry.back() != '/') {
        path += '/';
    }
    return path;
}

std::vector<std::string> Manifest::getSearchPaths() const
{
    std::vector<std::string> paths{_rootFolder};
    // Search paths "a", "b" come out as the root, root + "b/", root + "a/".
    for (auto entry = _searchPaths.rbegin(); entry != _searchPaths.rend(); ++entry) {
        paths.push_back(searchPathUnderRoot(*entry));
    }
    return paths;
}

void Manifest::applySearchPaths() const
{
    FileUtils* fileUtils = FileUtils::getInstance();
    if (!fileUtils) {
        return;
    }
    std::vector<std::string> paths = fileUtils->getSearchPaths();
    bool inserted = false;
    if (std::find(paths.begin(), paths.end(), _rootFolder) == paths.end()) {
        paths.insert(paths.begin(), _rootFolder);
        inserted = true;
    }
    // Each insertion goes to the very front, so walking backwards restores the manifest's order:
    // "a", "b" end up as root + "a/", root + "b/", then the paths there before. A root added above
    // lands behind them; one already in the list keeps its place among the old paths.
    for (auto entry = _searchPaths.rbegin(); entry != _searchPaths.rend(); ++entry) {
        paths.insert(paths.begin(), searchPathUnderRoot(*entry));
        inserted = true;
    }
    if (inserted) {
        fileUtils->setSearchPaths(paths);
    }
}

bool Manifest::sameVersionAs(const Manifest* other) const
{
    // The group lists are compared in order, so the same groups written in another order count as
    // a different version.
    if (!other || _version != other->_version || _groups != other->_groups) {
        return false;
    }
    for (const std::string& group : _groups) {
        const auto mine = _groupVersions.find(group);
        const auto theirs = other->_groupVersions.find(group);
        if (mine == _groupVersions.end() || theirs == other->_groupVersions.end() || mine->second != theirs->second) {
            return false;
        }
    }
    return true;
}

int Manifest::compareVersions(const std::string& versionA, const std::string& versionB)
{
    int numbersA[4] = {0, 0, 0, 0};
    int numbersB[4] = {0, 0, 0, 0};
    // Only 0, a text that starts with something other than a number, leads to the byte comparison.
    // A blank version gives -1 and is compared as 0.0.0.0. Missing numbers are 0 too, so "1.2"
    // equals "1.2.0", and "1.10" is above "1.9" because 10 is above 9.
    if (scanVersion(versionA, numbersA) == 0 || scanVersion(versionB, numbersB) == 0) {
        return std::strcmp(versionA.c_str(), versionB.c_str());
    }
    for (int index = 0; index < 4; ++index) {
        if (numbersA[index] != numbersB[index]) {
            return numbersA[index] > numbersB[index] ? 1 : -1;
        }
    }
    return 0;
}

bool Manifest::versionAtLeast(const Manifest* other, const VersionCompareHandle& handle) const
{
    if (!other) {
        return false;
    }
    // A handle that is set replaces the default comparison entirely; only the sign of its result
    // matters.
    const int comparison = handle ? handle(_version, other->_version) : compareVersions(_version, other->_version);
    return comparison >= 0;
}

AssetDiffMap Manifest::diffAgainst(const Manifest* other) const
{
    AssetDiffMap diff;
    if (!other) {
        // A null manifest gives the same empty result as two manifests without differences.
        return diff;
    }
    for (const auto& [key, asset] : _assets) {
        const auto theirs = other->_assets.find(key);
        if (theirs == other->_assets.end()) {
            diff.emplace(key, AssetDiffEntry{asset, AssetDiffKind::DELETED});
        } else if (theirs->second.md5 != asset.md5) {
            // Carries the other manifest's asset, the one to be fetched, while DELETED above
            // carries this manifest's own. With a:1, b:2 here and a:1, b:3, c:4 there, the result
            // is b MODIFIED with md5 3 and c ADDED.
            diff.emplace(key, AssetDiffEntry{theirs->second, AssetDiffKind::MODIFIED});
        }
    }
    for (const auto& [key, asset] : other->_assets) {
        // Keys present in both were settled by the first loop, so no key is entered twice.
        if (_assets.count(key) == 0) {
            diff.emplace(key, AssetDiffEntry{asset, AssetDiffKind::ADDED});
        }
    }
    return diff;
}

void Manifest::collectResumeUnits(AssetDownloadUnits* units) const
{
    for (const auto& [key, asset] : _assets) {
        // IN_PROGRESS is not skipped: an asset recorded as begun but not as fetched is queued
        // again, like one never started. A unit already queued under the key is left untouched.
        if (asset.downloadState == FETCHED || asset.downloadState == UNTRACKED || units->count(key) != 0) {
            continue;
        }
        // The destination is joined without a further check, since readAssets let in only
        // normalised paths that stay inside the folder. The root must end in a separator here as
        // well.
        units->emplace(key,
                       AssetDownloadUnit{assetUrl(_packageUrl, asset.path), _rootFolder + asset.path, key, asset.size});
    }
}

} // namespace extension
} // namespace qf
