#pragma once

#include "core/events/EventListenerCustom.h"

#include <functional>

namespace qf {
namespace extension {

class AssetsManagerEx;
class EventAssetsManagerEx;

// Hears the events of one asset-update manager (its listener id is the manager's event name) and
// hands each to a function; a plain custom event sent under that name arrives as null. Available
// only with a manager and a function. Main thread only.
class EventListenerAssetsManagerEx : public EventListenerCustom {
public:
    using Callback = std::function<void(EventAssetsManagerEx*)>;

    // Autoreleased; null when it cannot be made.
    static EventListenerAssetsManagerEx* create(const AssetsManagerEx* manager, const Callback& callback);

    EventListenerAssetsManagerEx();
    ~EventListenerAssetsManagerEx() override;

    // The manager is not retained: remove the listener before the manager goes.
    bool init(const AssetsManagerEx* manager, const Callback& callback);
    bool checkAvailable() override;
    EventListenerAssetsManagerEx* clone() override;

private:
    Callback _eventCallback;
    const AssetsManagerEx* _manager = nullptr;
};

} // namespace extension
} // namespace qf
