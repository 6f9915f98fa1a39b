#include "platform/ios/overlay/WebKitPageData.h"

#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace qf {
namespace overlay {
namespace WebKitPageData {

namespace {

// What siteOf gives for local files, whose website data has a name of words ("Local files").
const char* const kLocalFiles = "file:";

bool isHostName(const std::string& name)
{
    return std::all_of(name.begin(), name.end(), [](char c) {
        return g_ascii_isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

// Whether website data of that name (a host, the domain it belongs to, or local files) holds a
// site's data.
bool holdsSite(const std::string& name, const std::string& site)
{
    if (site == kLocalFiles) {
        return !isHostName(name);
    }
    return site == name ||
           (site.size() > name.size() && site.compare(site.size() - name.size(), name.size(), name) == 0 &&
            site[site.size() - name.size() - 1] == '.');
}

bool holdsAnyOf(const std::string& name, const std::set<std::string>& sites)
{
    return std::any_of(sites.begin(), sites.end(), [&](const std::string& site) { return holdsSite(name, site); });
}

struct Clearing {
    Clearing(const std::set<std::string>& clearedSites, std::set<std::string> (*inUse)(), GCancellable* cancel,
             std::function<void(bool)> whenDone)
        : sites(clearedSites), sitesInUse(inUse), cancellable(G_CANCELLABLE(g_object_ref(cancel))),
          done(std::move(whenDone))
    {
    }
    ~Clearing() { g_object_unref(cancellable); }
    Clearing(const Clearing&) = delete;
    Clearing& operator=(const Clearing&) = delete;

    std::set<std::string> sites;
    std::set<std::string> (*sitesInUse)();
    GCancellable* cancellable;
    std::function<void(bool)> done;
};

void removed(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Clearing> clearing(static_cast<Clearing*>(data));
    GError* error = nullptr;
    const bool cleared = webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    if (!cancelled) {
        clearing->done(cleared);
    }
}

void fetched(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Clearing> clearing(static_cast<Clearing*>(data));
    auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(source);
    GError* error = nullptr;
    GList* records = webkit_website_data_manager_fetch_finish(manager, result, &error);
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const bool failed = error != nullptr;
    g_clear_error(&error);
    if (cancelled) {
        return;
    }
    const std::set<std::string> inUse = clearing->sitesInUse();
    GList* left = nullptr;
    bool shared = false;
    for (GList* record = records; record; record = record->next) {
        auto* website = static_cast<WebKitWebsiteData*>(record->data);
        const char* name = webkit_website_data_get_name(website);
        if (!name || !holdsAnyOf(name, clearing->sites)) {
            continue;
        }
        shared = shared || holdsAnyOf(name, inUse);
        left = g_list_prepend(left, website);
    }
    if (failed || shared || !left) {
        g_list_free(left);
        g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        clearing->done(!failed && !shared);
        return;
    }
    GCancellable* cancellable = clearing->cancellable;
    webkit_website_data_manager_remove(manager, WEBKIT_WEBSITE_DATA_SESSION_STORAGE, left, cancellable, removed,
                                       clearing.release());
    g_list_free(left);
    g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

// "" when the folder is there or could be made and a file can be written in it; otherwise why not.
// Written to, not asked about: a read-only mount refuses what the permission bits allow.
std::string whyFolderCannotHoldData(const std::string& folder)
{
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        const int error = errno;
        return "\"" + folder + "\" cannot be made: " + g_strerror(error);
    }
    std::string probe = folder + "/.write-test-XXXXXX";
    const int file = g_mkstemp(probe.data());
    if (file < 0) {
        const int error = errno;
        return "nothing can be written in \"" + folder + "\": " + g_strerror(error);
    }
    close(file);
    g_unlink(probe.c_str());
    return "";
}

// The folders WebKit keeps the pages' data in, under the Documents folder, with what each holds. A
// folder WebKit cannot have fails in its own way: the page sandbox binds "mediakeys/v1", and a file
// standing in its way ends the program at the next page's start; without "localstorage" the pages'
// local storage is kept nowhere, without "databases/indexeddb/v1" (WebKit's own, made on first use)
// IndexedDB never answers, and nothing says so.
struct DataFolder {
    const char* path;
    const char* holds;
};
constexpr DataFolder kWebKitFolders[] = {
    {"/WebView/data/localstorage", "local storage"},
    {"/WebView/data/databases/indexeddb", "IndexedDB"},
    {"/WebView/data/databases/indexeddb/v1", "IndexedDB"},
    {"/WebView/data/mediakeys/v1", "media keys, bound into the page sandbox"},
    {"/WebView/data/storage", "the sites' storage"},
    {"/WebView/cache/WebKitCache", "the HTTP cache"},
    {"/WebView/cache/CacheStorage", "the Cache API's caches"},
};

// "" when WebKit can keep the pages' data under the Documents folder; otherwise why not. Made and
// written, not asked about (see whyFolderCannotHoldData).
std::string whyDocumentsCannotHoldData(const std::string& documentsPath)
{
    for (const char* folder : {kDataFolder, kCacheFolder}) {
        const std::string why = whyFolderCannotHoldData(documentsPath + folder);
        if (!why.empty()) {
            return why;
        }
    }
    for (const DataFolder& folder : kWebKitFolders) {
        const std::string why = whyFolderCannotHoldData(documentsPath + folder.path);
        if (!why.empty()) {
            return why + " (it holds " + folder.holds + ")";
        }
    }
    return "";
}

// A context of the game's own, its web processes in WebKit's sandbox with the bundle and the
// Documents folder readable; its website data kept under the Documents folder, or nowhere.
WebKitWebContext* makeContext(const std::string& documentsPath, const std::string& bundlePath, bool keepsData)
{
    WebKitWebsiteDataManager* data = nullptr;
    if (!keepsData) {
        data = webkit_website_data_manager_new_ephemeral();
    } else {
        const std::string dataFolder = documentsPath + kDataFolder;
        const std::string cacheFolder = documentsPath + kCacheFolder;
        data = webkit_website_data_manager_new("base-data-directory", dataFolder.c_str(), "base-cache-directory",
                                               cacheFolder.c_str(), nullptr);
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                     (dataFolder + "/cookies.sqlite").c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    for (const std::string& folder : {bundlePath, documentsPath}) {
        if (!folder.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
            webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
        }
    }
    return context;
}

// The context new pages are made in, made with GTK (the caller started it); and whether it keeps data.
WebKitWebContext* s_context = nullptr;
bool s_contextKeepsData = false;

} // namespace

WebKitWebContext* contextForNewPage(const std::string& documentsPath, const std::string& bundlePath,
                                    std::string* whyNothingKept)
{
    whyNothingKept->clear();
    if (s_context && !s_contextKeepsData) {
        return s_context;
    }
    const std::string why = documentsPath.empty() ? "" : whyDocumentsCannotHoldData(documentsPath);
    if (s_context && why.empty()) {
        return s_context;
    }
    s_contextKeepsData = !documentsPath.empty() && why.empty();
    s_context = makeContext(documentsPath, bundlePath, s_contextKeepsData);
    *whyNothingKept = why;
    return s_context;
}

std::string siteOf(const char* uri)
{
    GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
    if (parsed && g_ascii_strcasecmp(g_uri_get_scheme(parsed), "file") == 0) {
        g_uri_unref(parsed);
        return kLocalFiles;
    }
    const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
    gchar* lower = host ? g_ascii_strdown(host, -1) : nullptr;
    std::string result = lower ? lower : "";
    g_free(lower);
    if (parsed) {
        g_uri_unref(parsed);
    }
    return result;
}

void clearSessionStorage(WebKitWebsiteDataManager* manager, const std::set<std::string>& sites,
                         std::set<std::string> (*sitesInUse)(), GCancellable* cancellable,
                         std::function<void(bool cleared)> done)
{
    if (sites.empty()) {
        done(true);
        return;
    }
    webkit_website_data_manager_fetch(manager, WEBKIT_WEBSITE_DATA_SESSION_STORAGE, cancellable, fetched,
                                      new Clearing(sites, sitesInUse, cancellable, std::move(done)));
}

} // namespace WebKitPageData
} // namespace overlay
} // namespace qf
