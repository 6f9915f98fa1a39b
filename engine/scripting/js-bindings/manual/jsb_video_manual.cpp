// The video player's module under the name the application shell's module list gives it, and the
// script listeners of its players.

#include "jsb_qf_experimental_video_auto.hpp"

#include "core/base/Log.h"
#include "core/base/Ref.h"
#include "core/base/RefPtr.h"
#include "scripting/js-bindings/manual/VideoPlayerArgs.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace jsb {

namespace {

// One script listener, shared by every copy of its callback (the player copies it for each event,
// a clone copies it too), so that silencing it reaches them all.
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

private:
    std::function<void(qf::Ref*, int32_t)> _function;
};

} // namespace

qf::experimental::ui::VideoPlayer::ccVideoPlayerCallback videoPlayerListener(
    const std::function<void(qf::Ref*, int32_t)>& listener)
{
    if (!listener) {
        return {};
    }
    auto* made = new (std::nothrow) ScriptListener(listener);
    if (!made) {
        qf::log("VideoPlayer: out of memory for a script listener; the player keeps none");
        return {};
    }
    qf::RefPtr<ScriptListener> held(made);
    // The holder took its own reference.
    made->release();
    return [held](qf::Ref* sender, qf::experimental::ui::VideoPlayer::EventType event) {
        held->hear(sender, static_cast<int32_t>(event));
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
