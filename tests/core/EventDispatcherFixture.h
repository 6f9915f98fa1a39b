#pragma once

#include "core/base/AutoreleasePool.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "core/events/EventListenerTouch.h"
#include "core/events/EventTouch.h"
#include "core/events/Touch.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf::test {

using CallLog = std::vector<std::string>;

// An enabled dispatcher with a running scene of its own, no director involved. Nodes made with
// node() live in the scene's tree and are bound to this dispatcher.
class EventDispatcherTest : public ::testing::Test {
protected:
    EventDispatcherTest()
        : dispatcher(new EventDispatcher())
        , scene(new Scene(dispatcher))
    {
        dispatcher->setEnabled(true);
        dispatcher->setRunningSceneSource([this] { return runningScene; });
        runningScene = scene;
        scene->onEnter();
    }

    ~EventDispatcherTest() override
    {
        scene->onExit();
        scene->cleanup();
        scene->release();
        for (Touch* touch : touches) {
            touch->release();
        }
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        dispatcher->release();
    }

    // A node under parent (the scene when null) at the given local z order.
    Node* node(Node* parent = nullptr, int localZOrder = 0)
    {
        auto* child = new Node(dispatcher);
        (parent ? parent : scene)->addChild(child, localZOrder);
        child->release();
        return child;
    }

    // A custom listener that logs its name.
    EventListenerCustom* customListener(const std::string& eventName, const std::string& name)
    {
        return EventListenerCustom::create(eventName, [this, name](EventCustom*) { log.push_back(name); });
    }

    void addFixed(const std::string& eventName, const std::string& name, int priority)
    {
        dispatcher->addEventListenerWithFixedPriority(customListener(eventName, name), priority);
    }

    void addSceneGraph(const std::string& eventName, const std::string& name, Node* target)
    {
        dispatcher->addEventListenerWithSceneGraphPriority(customListener(eventName, name), target);
    }

    // Dispatches the custom event and returns what the listeners logged.
    CallLog dispatchCustom(const std::string& eventName)
    {
        log.clear();
        dispatcher->dispatchCustomEvent(eventName);
        return log;
    }

    Touch* touch(int id, float x = 0.0f, float y = 0.0f)
    {
        auto* made = new Touch();
        made->setTouchInfo(id, x, y);
        touches.push_back(made);
        return made;
    }

    void dispatchTouches(EventTouch::EventCode code, const std::vector<Touch*>& phaseTouches)
    {
        EventTouch event;
        event.setEventCode(code);
        event.setTouches(phaseTouches);
        dispatcher->dispatchEvent(&event);
    }

    EventDispatcher* dispatcher;
    Scene* scene;
    Scene* runningScene = nullptr;
    std::vector<Touch*> touches;
    CallLog log;
};

} // namespace qf::test
