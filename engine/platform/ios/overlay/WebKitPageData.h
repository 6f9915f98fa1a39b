#pragma once

// Where a game's web pages keep what they store, and what a removed page stored for its view alone
// (part of the web page module, see WebKitPage.h). Main thread only.

#include <functional>
#include <set>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace qf {
namespace overlay {
namespace WebKitPageData {

// The web context the game's next page is made in, with WebKit's sandbox on (its web processes may
// read the bundle and the Documents folder). The pages' website data (cookies, local storage,
// IndexedDB, service workers) lives in documentsPath + kDataFolder and their caches in
// documentsPath + kCacheFolder, so a game's pages never see another game's; without a Documents
// folder ("") nothing is kept beyond the run, nor where WebKit could not write those folders or any
// of the folders it keeps the data in under them (the Documents folder lies under a file, or is
// read-only, or something other than a folder stands where one of them goes): WebKit would end the
// program or keep some of it nowhere with no word. Those folders are looked at again before every
// page, since anything may remove or replace one while the game runs; once one cannot serve, the
// pages made from then on get a context that keeps nothing, and whyNothingKept says why, naming the
// folder, at the call that made that context ("" at every other call). Contexts are never freed: the
// pages of an earlier one keep it.
WebKitWebContext* contextForNewPage(const std::string& documentsPath, const std::string& bundlePath,
                                    std::string* whyNothingKept);
constexpr const char* kDataFolder = "/WebView/data";
constexpr const char* kCacheFolder = "/WebView/cache";

// The site of a URI as website data is grouped by: its host in lower case, "file:" for local files,
// "" for none (a data: or about: URI).
std::string siteOf(const char* uri);

// A page's session storage belongs to its view, and WebKit keeps it while the view lives: before a
// removed page's view serves another page, what the page left for the sites it showed (any frame)
// is removed. done(true) once it is; done(false) when a live page (sitesInUse gives theirs) shows
// one of those sites too (WebKit would remove that page's as well) or WebKit failed: the view must
// not serve again. done is not called when cancellable is cancelled first.
void clearSessionStorage(WebKitWebsiteDataManager* manager, const std::set<std::string>& sites,
                         std::set<std::string> (*sitesInUse)(), GCancellable* cancellable,
                         std::function<void(bool cleared)> done);

} // namespace WebKitPageData
} // namespace overlay
} // namespace qf
