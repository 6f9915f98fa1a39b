/*
 * Gives update tests a private writable folder, a bundle folder and a local download server, and
 * records what each manager reports. A test usually installs a built-in manifest, publishes a
 * newer version, makes a manager on the first and runs frames until an awaited event shows up.
 * Listeners append to one shared list, events, and the waits and counts read that list, so a test
 * marks a position in it or clears it between steps. The engine's singletons outlive a test, so
 * SetUp saves the settings it changes and TearDown puts them back.
 */
#include "AssetsUpdateFixture.h"

#include "assets-update/EventListenerAssetsManagerEx.h"
#include "core/base/Director.h"
#include "core/events/EventDispatcher.h"
#include "core/files/FileUtils.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qf::test {

void AssetsUpdateFixture::SetUp()
{
    ASSERT_NE(server.port(), 0);
    FileUtils* fileUtils = FileUtils::getInstance();
    // The paths are read before the writable one is replaced, since TearDown restores from these
    // copies.
    _savedWritablePath = fileUtils->getWritablePath();
    _savedSearchPaths = fileUtils->getSearchPaths();
    fileUtils->setWritablePath(writable.path());
    // The director enables its dispatcher with a GL view; these tests have none.
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    _dispatcherWasEnabled = dispatcher->isEnabled();
    dispatcher->setEnabled(true);
}

// A test may call this midway to imitate a game closing, and TearDown calls it again. Clearing
// both lists keeps that second call from releasing a manager twice.
void AssetsUpdateFixture::releaseManagers()
{
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // Listeners go first: their callbacks write into this fixture, and nothing raised while the
    // managers are released should be recorded.
    for (EventListener* listener : _listeners) {
        dispatcher->removeEventListener(listener);
    }
    for (extension::AssetsManagerEx* manager : _managers) {
        manager->release();
    }
    _listeners.clear();
    _managers.clear();
    // Background work that still holds a manager ends too.
    pumpFor(0.05);
}

void AssetsUpdateFixture::TearDown()
{
    // Comes first because it runs frames: work that ends in them still sees the test's writable
    // path and an enabled dispatcher.
    releaseManagers();
    Director::getInstance()->getEventDispatcher()->setEnabled(_dispatcherWasEnabled);
    FileUtils* fileUtils = FileUtils::getInstance();
    fileUtils->setWritablePath(_savedWritablePath);
    fileUtils->setSearchPaths(_savedSearchPaths);
}

// Builds the JSON by joining text, without escaping, so keys, paths and versions must hold no
// quotes or backslashes. An asset with key "res/a.txt" and the defaults becomes "res/a.txt":
// {"path": "files/res/a.txt", "md5": "..."}, with the md5 taken from its content.
std::string assetManifestJson(const DownloadServer& server, const std::string& version,
                              const std::vector<AssetFile>& assets, const std::string& extraMembers,
                              bool withVersionUrl)
{
    std::string json = "{\"version\": \"" + version + "\", \"packageUrl\": \"" + server.base() +
                       "\", \"remoteManifestUrl\": \"" + server.url("files", "project.manifest") + "\"";
    if (withVersionUrl) {
        json += ", \"remoteVersionUrl\": \"" + server.url("files", "version.manifest") + "\"";
    }
    json += ", \"assets\": {";
    for (size_t index = 0; index < assets.size(); ++index) {
        const AssetFile& asset = assets[index];
        const std::string md5 = asset.md5 == "auto" ? md5Hex(asset.content) : asset.md5;
        const std::string path = asset.path.empty() ? asset.route + "/" + asset.key : asset.path;
        json += (index ? ", \"" : "\"") + asset.key + "\": {\"path\": \"" + path + "\"";
        json += md5.empty() ? "" : ", \"md5\": \"" + md5 + "\"";
        json += asset.compressed ? ", \"compressed\": true" : "";
        json += asset.size > 0 ? ", \"size\": " + std::to_string(asset.size) : "";
        json += "}";
    }
    // The first brace closes "assets", so extraMembers lands at the manifest's top level. It must
    // bring its own leading comma.
    json += "}" + extraMembers + "}";
    return json;
}

void publishAssets(const DownloadServer& server, const std::string& version, const std::vector<AssetFile>& assets,
                   const std::string& extraMembers)
{
    server.put("version.manifest", "{\"version\": \"" + version + "\"}");
    server.put("project.manifest", assetManifestJson(server, version, assets, extraMembers));
    for (const AssetFile& asset : assets) {
        // A compressed asset is listed in the manifest but not served from content; a test that
        // downloads it has to put the archive on the server itself.
        if (!asset.compressed) {
            server.put(asset.key, asset.content);
        }
    }
}

std::string AssetsUpdateFixture::manifestJson(const std::string& version, const std::vector<AssetFile>& assets,
                                              const std::string& extraMembers, bool withVersionUrl) const
{
    return assetManifestJson(server, version, assets, extraMembers, withVersionUrl);
}

void AssetsUpdateFixture::publish(const std::string& version, const std::vector<AssetFile>& assets,
                                  const std::string& extraMembers)
{
    publishAssets(server, version, assets, extraMembers);
}

std::string AssetsUpdateFixture::installBuiltIn(const std::string& version, const std::vector<AssetFile>& assets,
                                                bool withVersionUrl)
{
    return bundle.write("project.manifest", manifestJson(version, assets, "", withVersionUrl));
}

extension::AssetsManagerEx* AssetsUpdateFixture::makeManager(const std::string& manifestPath, const std::string& storage)
{
    auto* manager = new extension::AssetsManagerEx(manifestPath, storage);
    // The fixture keeps the reference that new gave, so callers must not release the manager, and
    // the pointer they get is theirs to use only until releaseManagers.
    _managers.push_back(manager);
    auto* listener = extension::EventListenerAssetsManagerEx::create(manager, [this](extension::EventAssetsManagerEx* event) {
        if (!event) {
            return; // a plain custom event under the manager's name
        }
        events.push_back({event->getEventCode(), event->getAssetId(), event->getMessage(), event->getCURLECode()});
    });
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    _listeners.push_back(listener);
    return manager;
}

bool AssetsUpdateFixture::waitForEvent(EventCode code, size_t from, double timeoutSeconds)
{
    return pumpUntil(
        [this, code, from] {
            // The start is capped at the list's size, so a mark taken before events was cleared
            // stays in range: with from 5 and 3 events, the search covers nothing until a fourth
            // arrives.
            return std::any_of(events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size())), events.end(),
                               [code](const HeardEvent& event) { return event.code == code; });
        },
        timeoutSeconds);
}

bool AssetsUpdateFixture::checkAndUpdate(extension::AssetsManagerEx* manager)
{
    // Marked before the call, so an event raised inside checkUpdate counts, while a NEWER_VERSION
    // left from an earlier round does not.
    size_t mark = events.size();
    manager->checkUpdate();
    if (!waitForEvent(EventCode::NEWER_VERSION, mark)) {
        return false;
    }
    mark = events.size();
    manager->update();
    return waitForEvent(EventCode::UPDATE_DONE, mark);
}

std::vector<AssetsUpdateFixture::EventCode> AssetsUpdateFixture::codes() const
{
    std::vector<EventCode> heard;
    for (const HeardEvent& event : events) {
        heard.push_back(event.code);
    }
    return heard;
}

size_t AssetsUpdateFixture::countOf(EventCode code) const
{
    return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                             [code](const HeardEvent& event) { return event.code == code; }));
}

std::vector<std::string> AssetsUpdateFixture::writableTree() const
{
    std::vector<std::string> names;
    // Folders are listed as well as files, and a missing writable folder throws here, unlike in
    // filesUnder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(writable.path())) {
        names.push_back(std::filesystem::relative(entry.path(), writable.path()).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> AssetsUpdateFixture::filesUnder(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a missing folder ends the loop at once and gives an empty list instead
    // of throwing. An error further on stops the walk and keeps the names found so far.
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->is_regular_file()) {
            names.push_back(std::filesystem::relative(entry->path(), folder).generic_string());
        }
    }
    // Directory order is unspecified, so sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace qf::test
