/*
 * Serves ads from local images: a slot per ad goes from Empty through Loading and Ready to
 * Showing, and back to Empty when it leaves the screen. Files and views are handled on the main
 * thread, while decoding and the reports to AdEvents, except the direct question presenting, run
 * on one worker thread. The state both sides share sits behind a mutex that is released before
 * events or posted functions are called, because those may call the kit again. Work is posted with
 * the current generation, and reset raises that number, so older work drops itself. An ad must be
 * cached and loaded before show accepts it.
 */
#include "sdkbox/AdKit.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "core/files/ReplacedFiles.h"
#include "platform/ios/GLView.h"
#include "platform/ios/overlay/AdOverlayView.h"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "renderer/Image.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace sdkbox {
namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kConfigFile = "sdkbox_config.json";

// One thread that runs posted work at its time, in posting order among equal times, for the whole
// process.
class Worker {
public:
    Worker() : _thread([this] { run(); }) {}
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        _thread.join();
    }

    // The delay is in seconds. The key pairs the due time with a running number, so of two tasks
    // due at the same instant with numbers 4 and 5, number 4 runs first.
    void post(double delay, std::function<void()> function)
    {
        const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _tasks.emplace(std::make_pair(due, _sequence++), std::move(function));
        }
        _wake.notify_all();
    }

private:
    // Holds the mutex except while waiting or running a task. After every wake the loop looks at
    // the queue afresh, since an earlier task may have been posted meanwhile or the wake may be
    // spurious.
    void run()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        while (!_stopping) {
            if (_tasks.empty()) {
                _wake.wait(lock);
                continue;
            }
            const auto next = _tasks.begin();
            if (next->first.first > Clock::now()) {
                _wake.wait_until(lock, next->first.first);
                continue;
            }
            std::function<void()> task = std::move(next->second);
            _tasks.erase(next);
            // Tasks run unlocked: one that posts more work would otherwise wait for a mutex its
            // own thread holds, and posts from other threads would wait for the whole task.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::multimap<std::pair<Clock::time_point, uint64_t>, std::function<void()>> _tasks;
    uint64_t _sequence = 0;
    bool _stopping = false;
    // Declared last because members are initialized in this order: the thread starts in run at
    // once and needs the mutex, the queue and the flag to exist.
    std::thread _thread;
};

// Only Ready can be shown. Loading becomes Ready or Empty when the worker answers, and Showing
// becomes Empty or, if cached meanwhile, Loading again.
enum class SlotState { Empty, Loading, Ready, Showing };

// What the kit keeps for one ad. The pixels and size outlive a showing, so bannerSize can still
// answer from them after the banner has left the screen.
struct Slot {
    SlotState state = SlotState::Empty;
    int width = 0;
    int height = 0;
    bool premultiplied = false;
    std::vector<uint8_t> pixels;
    // Set by show; the close handler measures the time on screen from here to decide whether a
    // reward was earned.
    Clock::time_point shownAt;
    AdConfig config;
    // Not owned. It must outlive the work posted for the ad, because that work calls it through
    // this plain pointer; a reload after the screen reports here too.
    AdEvents* events = nullptr;
    // Cached while on screen: it loads again, and answers, once it leaves the screen.
    bool cacheAfterScreen = false;
    // The creative's file as it was read, and whether what was read is out of date since (its file
    // replaced, or the configuration naming another): the next cache reads it again.
    qf::FileSource creativeSource;
    bool outdated = false;
    // Main thread only.
    std::unique_ptr<qf::overlay::AdOverlayView> view;
};

using SlotKey = std::tuple<Network, std::string, std::string>;

// The kit's state. The mutex guards everything but the views, which the main thread alone touches;
// generation tells work posted before a reset to drop itself. Posted work holds delivery (taken
// before the mutex) from its generation check to its end, so that a reset waits for work under way
// and nothing from before it reports afterwards.
struct KitState {
    // Where both are needed this one comes first, as in postCurrent and reset; the opposite order
    // in one place could deadlock the two threads.
    std::recursive_mutex delivery;
    std::mutex mutex;
    AdConfigSet config;
    std::map<SlotKey, Slot> slots;
    uint64_t generation = 0;
};

// Declared ahead because state registers it and its body calls state.
void forgetOutdatedCreatives(const qf::ReplacedFiles& replaced);

KitState& state()
{
    // Never destroyed: the worker may still run at exit.
    static KitState* kit = [] {
        auto* made = new KitState();
        qf::addReplacedFilesHandler(made, forgetOutdatedCreatives);
        return made;
    }();
    return *kit;
}

void forgetOutdatedCreatives(const qf::ReplacedFiles& replaced)
{
    // Only marks the slots and reads nothing. An Empty slot needs no mark, since its next cache
    // reads the file anyway; a Ready one can still be shown with the old picture until it is
    // cached again.
    KitState& kit = state();
    std::lock_guard<std::mutex> lock(kit.mutex);
    for (auto& entry : kit.slots) {
        Slot& slot = entry.second;
        if (slot.state != SlotState::Empty && replaced.outdates(slot.creativeSource)) {
            slot.outdated = true;
        }
    }
}

Worker& worker()
{
    // Never deleted, so no static destructor joins the thread at exit and waits there for a task
    // under way.
    static Worker* instance = new Worker();
    return *instance;
}

// The reference points into config, so callers keep the mutex for as long as they use it: load and
// reset replace these lists.
const std::vector<AdConfig>& adsOf(const AdConfigSet& config, Network network)
{
    switch (network) {
    case Network::AdMob:
        return config.admob;
    case Network::Chartboost:
        return config.chartboost;
    case Network::SdkboxAds:
        break;
    }
    return config.sdkboxads;
}

// The unit is part of the key, so ads of the same name in two units have separate slots; ads
// without a unit use an empty string there.
SlotKey keyOf(Network network, const AdConfig& ad)
{
    return SlotKey(network, ad.unit, ad.name);
}

// The creative decoded into RGBA rows; false for undecodable data or a format without colour.
bool decodeCreative(const qf::Data& data, Slot* slot)
{
    // The image is reference counted: the release at the end matches this new, so nothing in
    // between may return early.
    auto* image = new qf::Image();
    const bool decoded = image->initWithImageData(data.getBytes(), data.getSize());
    const auto format = image->getRenderFormat();
    const bool rgba = format == qf::Texture2D::PixelFormat::RGBA8888;
    const bool rgb = format == qf::Texture2D::PixelFormat::RGB888;
    bool ok = decoded && (rgba || rgb) && image->getWidth() > 0 && image->getHeight() > 0;
    if (ok) {
        const size_t count = static_cast<size_t>(image->getWidth()) * static_cast<size_t>(image->getHeight());
        const size_t stride = rgba ? 4 : 3;
        // Checks the buffer before the copy loop reads it: a 320 x 50 RGB image has 16000 pixels
        // and needs 48000 bytes, which become 64000 bytes of RGBA.
        ok = static_cast<size_t>(image->getDataLen()) >= count * stride;
        if (ok) {
            slot->pixels.resize(count * 4);
            const unsigned char* source = image->getData();
            for (size_t i = 0; i < count; ++i) {
                for (size_t c = 0; c < 3; ++c) {
                    slot->pixels[i * 4 + c] = source[i * stride + c];
                }
                // RGB rows have no alpha, so they become opaque; for the same reason they never
                // count as premultiplied.
                slot->pixels[i * 4 + 3] = rgba ? source[i * stride + 3] : 255;
            }
            slot->width = image->getWidth();
            slot->height = image->getHeight();
            slot->premultiplied = rgba && image->hasPremultipliedAlpha();
        }
    }
    image->release();
    return ok;
}

// The window's size in pixels.
qf::Size windowPixels()
{
    qf::GLView* view = qf::Director::getInstance()->getOpenGLView();
    if (!view) {
        return qf::Size(0.0f, 0.0f);
    }
    const float scale = view->getContentScaleFactor();
    return qf::Size(view->getFrameSize().width * scale, view->getFrameSize().height * scale);
}

// Hides the view but keeps it: show reuses it, and the close handler, which gets here through
// leaveScreen, belongs to this very view.
void hideView(Slot* slot)
{
    if (slot->view) {
        slot->view->setVisible(false);
    }
}

// Runs the function on the worker after the delay unless the kit was reset after this was posted.
void postCurrent(uint64_t generation, std::function<void()> function, double delay = 0.0)
{
    worker().post(delay, [generation, function = std::move(function)] {
        KitState& kit = state();
        std::lock_guard<std::recursive_mutex> delivering(kit.delivery);
        {
            // The mutex covers only the comparison, because the function may lock it again and it
            // is not recursive. The delivery lock stays until the function returns, so a reset
            // cannot slip in between the check and the work.
            std::lock_guard<std::mutex> lock(kit.mutex);
            if (kit.generation != generation) {
                return;
            }
        }
        function();
    });
}

// The slot starts loading; the caller then runs loadCreative outside the lock.
void beginLoading(Slot* slot, const AdConfig& ad, AdEvents* events)
{
    // Needs the mutex held. Marking the slot before any reading starts is what makes a second
    // cache return early instead of loading twice.
    slot->state = SlotState::Loading;
    slot->config = ad;
    slot->events = events;
    // This load answers the pending request, so the next time off screen must not start another
    // one.
    slot->cacheAfterScreen = false;
}

// Loads the creative of a slot that beginLoading marked: the file is read here (the file utilities
// are the main thread's), decoded on the worker after the ad's delay, and answered once, loaded or
// failed: the answer of every cache made while it loaded.
void loadCreative(Network network, const AdConfig& ad, AdEvents* events, uint64_t generation)
{
    // Shared, because std::function needs a copyable lambda and copies should not duplicate the
    // file's bytes. For an ad without fill it stays empty and no file is read.
    auto data = std::make_shared<qf::Data>();
    if (ad.fill) {
        *data = qf::FileUtils::getInstance()->getDataFromFile(ad.creative);
    }
    {
        KitState& kit = state();
        std::lock_guard<std::mutex> lock(kit.mutex);
        Slot& slot = kit.slots[keyOf(network, ad)];
        slot.creativeSource = qf::fileSourceOf(ad.creative);
        // The file has just been read, so earlier marks no longer apply; a replacement from here
        // on sets the mark again.
        slot.outdated = false;
    }
    const auto answer = [network, ad, events, data] {
        // Decodes into a local slot without the mutex, so the main thread is not held up; only the
        // finished result is moved over under the lock.
        Slot loaded;
        const bool decoded = ad.fill && !data->isNull() && decodeCreative(*data, &loaded);
        {
            KitState& kit = state();
            std::lock_guard<std::mutex> lock(kit.mutex);
            // The slot is still there: only reset removes slots, and it waits for the delivery
            // lock that postCurrent holds around this function.
            Slot& slot = kit.slots[keyOf(network, ad)];
            if (decoded) {
                slot.pixels = std::move(loaded.pixels);
                slot.width = loaded.width;
                slot.height = loaded.height;
                slot.premultiplied = loaded.premultiplied;
                slot.state = SlotState::Ready;
            } else {
                slot.state = SlotState::Empty;
            }
        }
        // Reports come after the state change and outside the mutex, so a handler for loaded
        // already finds the ad Ready and may call the kit.
        if (decoded) {
            events->loaded(ad);
        } else if (!ad.fill) {
            events->failed(ad, ad.error, ad.errorCode);
        } else {
            qf::log("sdkbox: the creative \"%s\" of ad \"%s\" could not be loaded", ad.creative.c_str(), ad.name.c_str());
            events->failed(ad, "creative could not be loaded", ad.errorCode);
        }
    };
    // A failure waits for the ad's delay just as a success does.
    postCurrent(generation, answer, ad.delay);
}

// A shown ad leaves the screen and must be cached again before it shows again; true when it was
// cached while it showed, which starts that load at once (the caller then runs loadCreative outside
// the lock).
bool leaveScreen(Slot* slot)
{
    // Needs the mutex held, the main thread and a slot that is Showing. Empty is set first;
    // beginLoading turns it into Loading when a request is pending.
    slot->state = SlotState::Empty;
    hideView(slot);
    if (!slot->cacheAfterScreen) {
        return false;
    }
    beginLoading(slot, slot->config, slot->events);
    return true;
}

} // namespace

AdKit& AdKit::getInstance()
{
    // The object holds nothing of its own here; the methods work on what state returns.
    static AdKit kit;
    return kit;
}

bool AdKit::load()
{
    qf::FileUtils* files = qf::FileUtils::getInstance();
    AdConfigSet config;
    std::string error;
    const bool found = files->isFileExist(kConfigFile);
    // A missing file is never parsed, and a failed parse leaves config empty, so in both cases the
    // swap below takes away the ads of an earlier configuration.
    const bool read = found && parseAdConfig(files->getStringFromFile(kConfigFile), &config, &error);
    if (!found) {
        qf::log("sdkbox: \"%s\" is missing from the bundle; no ads are served", kConfigFile);
    } else if (!read) {
        qf::log("sdkbox: \"%s\" is malformed (%s); no ads are served", kConfigFile, error.c_str());
    }
    // Locked only now, so that reading and parsing the file do not hold up the worker.
    KitState& kit = state();
    std::lock_guard<std::mutex> lock(kit.mutex);
    kit.config = std::move(config);
    // Each ad takes its new configuration; one that names another creative has to read it.
    for (auto& [key, slot] : kit.slots) {
        for (const AdConfig& ad : adsOf(kit.config, std::get<0>(key))) {
            if (ad.unit == slot.config.unit && ad.name == slot.config.name) {
                // Keeps an earlier mark: the same creative name in the new configuration does not
                // make a replaced file current.
                slot.outdated = slot.outdated || ad.creative != slot.config.creative;
                slot.config = ad;
            }
        }
    }
    return read;
}

// Gives the first match in file order as a copy, since a pointer into the configuration would
// dangle after the next load; *out stays as it was when nothing matches.
bool AdKit::find(Network network, const std::string& unit, const std::string& name, AdConfig* out) const
{
    KitState& kit = state();
    std::lock_guard<std::mutex> lock(kit.mutex);
    for (const AdConfig& ad : adsOf(kit.config, network)) {
        if (ad.unit == unit && ad.name == name) {
            *out = ad;
            return true;
        }
    }
    return false;
}

bool AdKit::first(Network network, const std::string& unit, AdConfig* out) const
{
    KitState& kit = state();
    std::lock_guard<std::mutex> lock(kit.mutex);
    for (const AdConfig& ad : adsOf(kit.config, network)) {
        // An empty unit accepts the first ad of the network, whatever its unit.
        if (unit.empty() || ad.unit == unit) {
            *out = ad;
            return true;
        }
    }
    return false;
}

// Looks through all units: if two of them have a zone of this name, the one earlier in the file
// wins.
bool AdKit::findZone(const std::string& zone, AdConfig* out) const
{
    KitState& kit = state();
    std::lock_guard<std::mutex> lock(kit.mutex);
    for (const AdConfig& ad : kit.config.sdkboxads) {
        if (ad.name == zone) {
            *out = ad;
            return true;
        }
    }
    return false;
}

void AdKit::cache(Network network, const AdConfig& ad, AdEvents* events)
{
    KitState& kit = state();
    uint64_t generation = 0;
    bool cached = false;
    {
        std::lock_guard<std::mutex> lock(kit.mutex);
        Slot& slot = kit.slots[keyOf(network, ad)];
        generation = kit.generation;
        // No second answer comes: the load under way reports once, to the events it was started
        // with.
        if (slot.state == SlotState::Loading) {
            return;
        }
        if (slot.state == SlotState::Showing) {
            // Only noted here; leaveScreen starts the load with the slot's stored configuration
            // and events.
            slot.cacheAfterScreen = true;
            return;
        }
        // An outdated creative counts as not cached, so the slot goes back to Loading and cannot
        // be shown until the new file is decoded.
        cached = slot.state == SlotState::Ready && !slot.outdated;
        if (!cached) {
            beginLoading(&slot, ad, events);
        }
    }
    if (cached) {
        // Posted rather than called, so the caller gets the answer from the worker here too, and
        // never from inside its own cache call.
        postCurrent(generation, [ad, events] { events->loaded(ad); });
    } else {
        // Called after the lock is released, because it reads a file and takes the mutex itself.
        loadCreative(network, ad, events, generation);
    }
}

bool AdKit::show(Network network, const AdConfig& ad, AdEvents* events)
{
    KitState& kit = state();
    Slot* slot = nullptr;
    {
        std::lock_guard<std::mutex> lock(kit.mutex);
        const auto found = kit.slots.find(keyOf(network, ad));
        if (found == kit.slots.end() || found->second.state != SlotState::Ready) {
            return false;
        }
        slot = &found->second;
    }
    // Asked without the mutex, as the handler may call the kit; a false answer leaves the ad
    // Ready.
    if (!events->presenting(ad)) {
        return false;
    }
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(kit.mutex);
        // presenting may have reset the kit.
        const auto found = kit.slots.find(keyOf(network, ad));
        // The order of the tests matters: slot may dangle after a reset, so it is only compared
        // with the slot found now and read once the two are the same. Without a reset the pointer
        // holds, since map nodes do not move.
        if (found == kit.slots.end() || &found->second != slot || slot->state != SlotState::Ready) {
            return false;
        }
        slot->state = SlotState::Showing;
        slot->shownAt = Clock::now();
        generation = kit.generation;
    }
    if (!slot->view) {
        slot->view = std::make_unique<qf::overlay::AdOverlayView>();
    }
    qf::overlay::AdOverlayView* view = slot->view.get();
    const bool fullScreen = ad.kind != AdKind::Banner;
    // Read without the mutex: the worker writes the pixels and size only while a slot is Loading,
    // and this one is now Showing.
    view->setCreative(slot->width, slot->height, slot->pixels, slot->premultiplied);
    view->setFullScreen(fullScreen);
    // Each side falls back on its own: a configured width of 640 with height 0 and a 320 x 50
    // creative gives 640 x 50.
    view->setBanner(static_cast<float>(slot->config.width > 0 ? slot->config.width : slot->width),
                    static_cast<float>(slot->config.height > 0 ? slot->config.height : slot->height),
                    slot->config.top);
    const qf::Size window = windowPixels();
    view->placeIn(window.width, window.height);
    const SlotKey key = keyOf(network, ad);
    view->setHandlers(
        [ad, events, generation] { postCurrent(generation, [ad, events] { events->clicked(ad); }); },
        [network, ad, events, generation, key] {
            KitState& kit = state();
            bool earned = false;
            bool reload = false;
            {
                std::lock_guard<std::mutex> lock(kit.mutex);
                const auto found = kit.slots.find(key);
                // A close that comes after a reset, or after the ad has already been hidden, does
                // nothing, so closed is reported at most once per showing.
                if (kit.generation != generation || found == kit.slots.end()
                    || found->second.state != SlotState::Showing) {
                    return;
                }
                Slot& closing = found->second;
                const double shownFor = std::chrono::duration<double>(Clock::now() - closing.shownAt).count();
                // With a duration of 15, closing after 14.9 seconds earns nothing and after 15 it
                // does; a duration of 0 is earned at once.
                earned = shownFor >= ad.duration;
                reload = leaveScreen(&closing);
            }
            const bool rewarded = ad.kind == AdKind::Rewarded;
            // Posted before the reload, whose answer gets a later place in the queue, so closed
            // comes before the next loaded or failed.
            postCurrent(generation, [ad, events, rewarded, earned] { events->closed(ad, rewarded, earned); });
            if (reload) {
                loadCreative(network, ad, events, generation);
            }
        });
    view->setVisible(true);
    qf::overlay::OverlayRegistry::getInstance().add(view);
    postCurrent(generation, [ad, events] { events->shown(ad); });
    return true;
}

void AdKit::hide(Network network, const AdConfig& ad)
{
    KitState& kit = state();
    AdEvents* events = nullptr;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(kit.mutex);
        const auto found = kit.slots.find(keyOf(network, ad));
        // The order matters: leaveScreen runs only for an ad that is Showing, and its false means
        // the ad is gone with nothing to load. Unlike the close handler, this path reports no
        // closed.
        if (found == kit.slots.end() || found->second.state != SlotState::Showing || !leaveScreen(&found->second)) {
            return;
        }
        events = found->second.events;
        generation = kit.generation;
    }
    loadCreative(network, ad, events, generation);
}

void AdKit::hideAll(Network network)
{
    KitState& kit = state();
    // Collected as copies first, because loadCreative takes the mutex that the loop over the slots
    // holds.
    std::vector<std::pair<AdConfig, AdEvents*>> reloading;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(kit.mutex);
        for (auto& entry : kit.slots) {
            if (std::get<0>(entry.first) == network && entry.second.state == SlotState::Showing
                && leaveScreen(&entry.second)) {
                reloading.emplace_back(entry.second.config, entry.second.events);
            }
        }
        generation = kit.generation;
    }
    for (const auto& ad : reloading) {
        loadCreative(network, ad.first, ad.second, generation);
    }
}

bool AdKit::isAvailable(Network network, const std::string& unit, const std::string& name) const
{
    KitState& kit = state();
    std::lock_guard<std::mutex> lock(kit.mutex);
    const auto found = kit.slots.find(SlotKey(network, unit, name));
    // Asks for the same state as show, so an outdated but Ready ad counts as available.
    return found != kit.slots.end() && found->second.state == SlotState::Ready;
}

bool AdKit::isAnyVisible(Network network) const
{
    KitState& kit = state();
    std::lock_guard<std::mutex> lock(kit.mutex);
    for (const auto& entry : kit.slots) {
        if (std::get<0>(entry.first) == network && entry.second.state == SlotState::Showing) {
            return true;
        }
    }
    return false;
}

void AdKit::bannerSize(const std::string& name, int* width, int* height, int* widthPixels, int* heightPixels) const
{
    *width = *height = *widthPixels = *heightPixels = 0;
    AdConfig ad;
    // find locks the mutex itself, so it has to come before the lock below. An unknown name or
    // another kind of ad leaves all four sizes at 0.
    if (!find(Network::AdMob, "", name, &ad) || ad.kind != AdKind::Banner) {
        return;
    }
    KitState& kit = state();
    std::lock_guard<std::mutex> lock(kit.mutex);
    const auto found = kit.slots.find(SlotKey(Network::AdMob, "", name));
    // The width is 0 until a first decode succeeds; until then a side that is not configured is
    // reported as 0.
    const bool decoded = found != kit.slots.end() && found->second.width > 0;
    *widthPixels = ad.width > 0 ? ad.width : (decoded ? found->second.width : 0);
    *heightPixels = ad.height > 0 ? ad.height : (decoded ? found->second.height : 0);
    qf::GLView* view = qf::Director::getInstance()->getOpenGLView();
    // Falls back to 1 without a view, so the divisions below never divide by 0. At scale 2, 640 x
    // 101 pixels give 320 x 50, the half being cut off.
    const float scale = view && view->getContentScaleFactor() > 0.0f ? view->getContentScaleFactor() : 1.0f;
    *width = static_cast<int>(*widthPixels / scale);
    *height = static_cast<int>(*heightPixels / scale);
}

void AdKit::post(double delay, std::function<void()> function)
{
    KitState& kit = state();
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(kit.mutex);
        // Taken at the time of the call: a reset before the delay is over drops the function.
        generation = kit.generation;
    }
    postCurrent(generation, std::move(function), delay);
}

void AdKit::reset()
{
    KitState& kit = state();
    // Waits for a report under way on the worker, so a report must not itself wait for the thread
    // that resets. Being recursive, the lock does not stop a thread that already holds it.
    std::lock_guard<std::recursive_mutex> delivering(kit.delivery);
    std::lock_guard<std::mutex> lock(kit.mutex);
    for (auto& entry : kit.slots) {
        if (entry.second.view) {
            entry.second.view->releaseTexture();
            entry.second.view.reset();
        }
    }
    kit.slots.clear();
    // Until load runs again no ad is found.
    kit.config = AdConfigSet();
    // Work posted under generation 0 finds 1 here after the first reset and returns without
    // running.
    ++kit.generation;
}

} // namespace kit
} // namespace sdkbox
