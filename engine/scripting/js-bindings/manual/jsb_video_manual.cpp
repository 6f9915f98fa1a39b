// The video player's module under the name the application shell's module list gives it, and the
// script listeners of its players.

#include "jsb_qf_experimental_video_auto.hpp"

#include "core/base/Log.h"
#include "core/base/Ref.h"
#include "core/base/RefPtr.h"
#include "scripting/js-bindings/frame/ScriptHold.h"
#include "scripting/js-bindings/manual/VideoPlayerArgs.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace jsb {

namespace {

// One script listener, shared by every copy of its callback (the player copies it for each event),
// so that silencing it reaches them all. A clone's copy is a listener of its own (ListenerOf).
class ScriptListener : public qf::Ref {
public:
    explicit ScriptListener(std::function<void(qf::Ref*, int32_t)> function) : _function(std::move(function))
    {
        live().push_back(this);
    }

    ~ScriptListener() override
    {
        auto& listeners = live();
        listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
    }

    void hear(qf::Ref* sender, int32_t event) const
    {
        if (!_function) {
            return;
        }
        // A copy: the machine may be cleaned up while script runs, which silences this listener.
        const auto function = _function;
        function(sender, event);
    }

    // Drops the script function while its machine still exists.
    void silence() { _function = nullptr; }

    static std::vector<ScriptListener*>& live()
    {
        static std::vector<ScriptListener*> listeners;
        return listeners;
    }

    const std::function<void(qf::Ref*, int32_t)>& function() const { return _function; }

private:
    std::function<void(qf::Ref*, int32_t)> _function;
};

qf::RefPtr<ScriptListener> makeListener(const std::function<void(qf::Ref*, int32_t)>& function)
{
    auto* made = new (std::nothrow) ScriptListener(function);
    if (!made) {
        qf::log("VideoPlayer: out of memory for a script listener; the player keeps none");
        return nullptr;
    }
    qf::RefPtr<ScriptListener> held(made);
    // The holder took its own reference.
    made->release();
    return held;
}

// What a player's callback holds: the listener, shared by its copies, except a copy the engine makes
// into a clone of the player, which gets a listener of its own over a copy of the function (held for
// the clone's script object, ScriptHold).
struct ListenerOf {
    qf::RefPtr<ScriptListener> listener;

    explicit ListenerOf(qf::RefPtr<ScriptListener> made) : listener(std::move(made)) {}
    ListenerOf(const ListenerOf& other)
        : listener(other.listener && ScriptHold::isCopyUnderWay() ? makeListener(other.listener->function())
                                                                  : other.listener)
    {
    }
    ListenerOf& operator=(const ListenerOf&) = delete;
};

} // namespace

qf::experimental::ui::VideoPlayer::ccVideoPlayerCallback videoPlayerListener(
    const std::function<void(qf::Ref*, int32_t)>& listener)
{
    qf::RefPtr<ScriptListener> made = listener ? makeListener(listener) : nullptr;
    if (!made) {
        return {};
    }
    return [held = ListenerOf(made)](qf::Ref* sender, qf::experimental::ui::VideoPlayer::EventType event) {
        if (held.listener) {
            held.listener->hear(sender, static_cast<int32_t>(event));
        }
    };
}

void silenceVideoPlayerListeners()
{
    for (ScriptListener* listener : ScriptListener::live()) {
        listener->silence();
    }
}

} // namespace jsb

bool register_all_video(se::Object* global)
{
    // Registered with every start: the engine empties its hook lists when it runs them.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(jsb::silenceVideoPlayerListeners);
    return register_all_qf_experimental_video(global);
}
