/*
 * Gives physics tests shorthand for making bodies and fixtures, and a recorder that turns destroy
 * notices and log lines into lists a test can inspect. The recorder hooks itself into process-wide
 * callbacks when built and unhooks them when it goes, so one at a time may live.
 */
#pragma once

#include "editor-support/box2d/BridgeLog.h"
#include "editor-support/box2d/DestroyNotice.h"
#include "editor-support/box2d/World.h"

#include <box2d/box2d.h>

#include <string>
#include <vector>

namespace qf::test {

// One line per notice: "<kind>:<type name>" with the object's address kept beside it.
struct Notice {
    void* object;
    int kind;
    std::string typeName;
    // True for notices from the world-release callback, false for those from the object-destroy
    // callback.
    bool worldRelease;
};

// Records every destroy notice and world-release notice while it lives, and every refusal line.
class NoticeRecorder {
public:
    NoticeRecorder()
    {
        // Set before the callbacks go in: the lambdas capture nothing and reach the recorder
        // through this static pointer.
        current() = this;
        b2SetObjectDestroyCallback(
            [](void* object, b2ObjectType type, const char* name) { current()->notices.push_back({object, type, name, false}); });
        box2d::setWorldReleaseCallback(
            [](void* object, b2ObjectType type, const char* name) { current()->notices.push_back({object, type, name, true}); });
        box2d::setLogSink([](const char* line) { current()->logLines.emplace_back(line); });
    }
    ~NoticeRecorder()
    {
        // The callbacks go first, since each of them dereferences current().
        b2SetObjectDestroyCallback(nullptr);
        box2d::setWorldReleaseCallback(nullptr);
        box2d::setLogSink(nullptr);
        current() = nullptr;
    }
    // A copy's destructor would unhook the callbacks while the first recorder still lives.
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;

    // Kinds in the order the notices came, with world releases left out.
    std::vector<int> kinds() const
    {
        std::vector<int> result;
        for (const Notice& notice : notices) {
            if (!notice.worldRelease) {
                result.push_back(notice.kind);
            }
        }
        return result;
    }

    std::vector<Notice> notices;
    std::vector<std::string> logLines;

private:
    static NoticeRecorder*& current()
    {
        static NoticeRecorder* recorder = nullptr;
        return recorder;
    }
};

inline constexpr float kStep = 1.0f / 60.0f;

inline b2Body* makeBody(box2d::World& world, b2BodyType type, b2Vec2 position, float angle = 0.0f)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.angle = angle;
    return world.CreateBody(&def);
}

b2Fixture* addBox(b2Body* body, float halfWidth, float halfHeight, float density = 1.0f, b2Vec2 center = {0, 0});
b2Fixture* addCircle(b2Body* body, float radius, float density = 1.0f, b2Vec2 center = {0, 0});

} // namespace qf::test
