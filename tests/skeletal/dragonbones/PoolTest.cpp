// Object pools: last returned first out, maximum counts, the recycle-or-delete callback and its
// two codes, and armatures returning everything they borrowed.
#include "DragonBonesTestSupport.h"

#include "dragonBones/runtime/core/BaseObject.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

using namespace dbtest;
using dragonBones::BaseObject;

// A class of its own, so other tests' objects never share its pool.
class Probe : public BaseObject {
    BIND_CLASS_TYPE(Probe)
public:
    int value = 0;
    // Counts deletions over all probes. It is static because a deleted probe can no longer be
    // asked; a probe lying in the pool is not destroyed and does not count.
    static int destroyed;
    ~Probe() override { ++destroyed; }

protected:
    // Runs when a probe goes back to the pool, so what one borrower wrote must be undone here. A
    // field added to Probe needs its reset in this place too, or the next borrower finds the old
    // value.
    void _onClear() override { value = 0; }
};
int Probe::destroyed = 0;

// Pools, maximum counts and the callback are static and outlive a test, so SetUp and TearDown both
// put them back: the tests count on an empty Probe pool at their start, and a lowered maximum must
// not reach the next test.
class DragonBonesPool : public ::testing::Test {
protected:
    void SetUp() override
    {
        BaseObject::clearPool(Probe::getTypeIndex());
        BaseObject::setMaxCount(Probe::getTypeIndex(), BaseObject::DefaultMaxCount);
        // The callback is told of objects of other classes too. The filter keeps `calls` to
        // probes, which lets a test compare the whole list.
        BaseObject::setRecycleOrDeleteCallback([this](BaseObject* object, int code) {
            if (object->getClassTypeIndex() == Probe::getTypeIndex()) {
                calls.emplace_back(object, code);
            }
        });
        // Reset after clearPool, since each pooled probe deleted there raises the count.
        Probe::destroyed = 0;
    }
    void TearDown() override
    {
        // The callback holds `this`, so it has to go before the fixture does.
        BaseObject::setRecycleOrDeleteCallback(nullptr);
        BaseObject::clearPool(Probe::getTypeIndex());
        BaseObject::setMaxCount(Probe::getTypeIndex(), BaseObject::DefaultMaxCount);
    }
    std::vector<std::pair<BaseObject*, int>> calls;
};

TEST_F(DragonBonesPool, MostRecentlyReturnedComesBackFirst)
{
    Probe* a = BaseObject::borrowObject<Probe>();
    Probe* b = BaseObject::borrowObject<Probe>();
    Probe* c = BaseObject::borrowObject<Probe>();
    // The pool was empty, so the three are new objects, and hash codes grow in the order of
    // creation.
    EXPECT_LT(a->hashCode, b->hashCode);
    EXPECT_LT(b->hashCode, c->hashCode);
    c->value = 7;
    // Returned as a, b, c, so c lies on top: the next two borrowings give c and then b, while a
    // stays in the pool.
    for (Probe* probe : {a, b, c}) {
        probe->returnToPool();
    }
    EXPECT_EQ(BaseObject::getPoolSize(Probe::getTypeIndex()), 3u);
    Probe* first = BaseObject::borrowObject<Probe>();
    Probe* second = BaseObject::borrowObject<Probe>();
    EXPECT_EQ(first, c);
    EXPECT_EQ(second, b);
    EXPECT_EQ(first->value, 0); // cleared on return
    EXPECT_FALSE(first->isInPool());
    first->returnToPool();
    second->returnToPool();
}

TEST_F(DragonBonesPool, CallbackCodesForRecycledAndDeletedObjects)
{
    BaseObject::setMaxCount(Probe::getTypeIndex(), 1);
    Probe* a = BaseObject::borrowObject<Probe>();
    Probe* b = BaseObject::borrowObject<Probe>();
    a->returnToPool();
    b->returnToPool(); // the pool already holds its maximum: deleted
    // b is deleted by now. Its pointer serves only as an address to compare and must not be
    // dereferenced.
    EXPECT_EQ(calls, (std::vector<std::pair<BaseObject*, int>>{{a, BaseObject::RecycledCode}, {b, BaseObject::DeletedCode}}));
    EXPECT_EQ(Probe::destroyed, 1);
    EXPECT_EQ(BaseObject::getPoolSize(Probe::getTypeIndex()), 1u);
}

TEST_F(DragonBonesPool, ReturningTwiceIsRefusedButReported)
{
    std::vector<std::string> errors;
    // The handler refers to the local vector, so it is removed again before the vector goes out of
    // scope.
    dragonBones::setLogHandler([&errors](const std::string& message) { errors.push_back(message); });
    Probe* a = BaseObject::borrowObject<Probe>();
    a->returnToPool();
    a->returnToPool();
    dragonBones::setLogHandler(nullptr);
    EXPECT_EQ(BaseObject::getPoolSize(Probe::getTypeIndex()), 1u);
    // The refused second return reports code 0 again, the same as the first, though the pool keeps
    // a single entry. The refusal itself shows only in the log.
    EXPECT_EQ(calls, (std::vector<std::pair<BaseObject*, int>>{{a, 0}, {a, 0}}));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(DragonBonesPool, MaximumCountsTruncateWithoutCallbacks)
{
    std::vector<Probe*> probes;
    for (int i = 0; i < 4; ++i) {
        probes.push_back(BaseObject::borrowObject<Probe>());
    }
    for (Probe* probe : probes) {
        probe->returnToPool();
    }
    // Drops the reports of the four returns, so that the last check speaks only of truncating and
    // clearing.
    calls.clear();
    // A lower maximum acts at once on objects already pooled: of four probes two are deleted.
    BaseObject::setMaxCount(Probe::getTypeIndex(), 2);
    EXPECT_EQ(BaseObject::getPoolSize(Probe::getTypeIndex()), 2u);
    EXPECT_EQ(Probe::destroyed, 2);
    // The default for every class also overwrites explicit maximums.
    const std::size_t previousDefault = BaseObject::DefaultMaxCount;
    // Type index 0 stands for every class. The explicit maximum of 2 gives way to 1, and a third
    // probe is deleted.
    BaseObject::setMaxCount(0, 1);
    EXPECT_EQ(BaseObject::getPoolSize(Probe::getTypeIndex()), 1u);
    // A higher maximum brings nothing back: one probe is left for clearPool to delete, the fourth
    // of four.
    BaseObject::setMaxCount(0, previousDefault);
    BaseObject::clearPool(Probe::getTypeIndex());
    EXPECT_EQ(BaseObject::getPoolSize(Probe::getTypeIndex()), 0u);
    EXPECT_EQ(Probe::destroyed, 4);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DragonBonesPool, DisposingAnArmatureReturnsEverythingItBorrowed)
{
    std::vector<std::pair<std::size_t, int>> returned;
    // Takes the place of the fixture's callback, which records probes only.
    BaseObject::setRecycleOrDeleteCallback([&returned](BaseObject* object, int code) {
        returned.emplace_back(object->getClassTypeIndex(), code);
    });
    // On the heap, so that the test decides when the rig is destroyed and can still look at the
    // armature and the counts afterwards.
    auto* rig = new Rig(skeleton(R"("bone":[{"name":"b"},{"name":"c","parent":"b"}],"slot":[{"name":"s","parent":"c"}],
        "skin":[{"slot":[{"name":"s","display":[{"name":"x"}]}]}],"animation":[{"name":"m","duration":4}])"));
    ASSERT_TRUE(rig->ok());
    rig->animation().play("m");
    dragonBones::Armature* armature = rig->armature;
    const auto count = [&returned](std::size_t type) {
        return std::count_if(returned.begin(), returned.end(), [type](const auto& entry) { return entry.first == type; });
    };
    // Forgets what was returned while the rig was built and the animation started, so that the
    // counts cover the disposal alone.
    returned.clear();
    delete rig; // disposes the armature
    // The pointer may still be read because the pool keeps the armature. With a maximum count of 0
    // it would dangle.
    EXPECT_TRUE(armature->isInPool());
    EXPECT_EQ(count(dragonBones::Armature::getTypeIndex()), 1);
    EXPECT_EQ(count(dragonBones::Bone::getTypeIndex()), 2);
    EXPECT_EQ(count(dragonBones::HeadlessSlot::getTypeIndex()), 1);
    EXPECT_EQ(count(dragonBones::Animation::getTypeIndex()), 1);
    EXPECT_EQ(count(dragonBones::AnimationState::getTypeIndex()), 1);
    // `returned` goes out of scope before TearDown runs, so the callback that refers to it is
    // removed here.
    BaseObject::setRecycleOrDeleteCallback(nullptr);
}

TEST_F(DragonBonesPool, DisposeDuringAnUpdateWaitsForItsEnd)
{
    Rig rig(skeleton(R"("bone":[{"name":"b"}],"skin":[{}],"animation":[{"name":"m","duration":4,"frame":[{"duration":2,"event":"a"},{"duration":2,"event":"b"}]}])"));
    ASSERT_TRUE(rig.ok());
    dragonBones::Armature* armature = rig.armature;
    bool stillUsableInListener = false;
    // Event "a" lies on frame 0, so the first tick sends it and the listener disposes the armature
    // in the middle of that tick.
    rig.display()->listener = [&](dragonBones::EventObject* event) {
        if (event->name == "a") {
            armature->dispose();
            // Looked at right after dispose(), while the tick is still running: the armature is
            // not yet back in the pool and still finds its bones.
            stillUsableInListener = !armature->isInPool() && armature->getBone("b") != nullptr;
        }
    };
    rig.animation().play("m");
    rig.tick(0.1f);
    EXPECT_TRUE(stillUsableInListener);
    EXPECT_TRUE(armature->isInPool());
    rig.armature = nullptr; // already disposed
}

// A start advances the armature at once and dispatches that tick's events ("start", "fadeIn", the
// replaced states' fade-out): a listener that disposes the armature then does so once the start is
// over, which answers no state. With empty pools the armature and its animation are deleted then,
// so the start must not use them afterwards (the sanitizer build sees it when it does).
TEST_F(DragonBonesPool, DisposeByAListenerOfAStartWaitsForTheStartsEnd)
{
    // One entry for each way of starting "m"; a new kind of start belongs in this table.
    const std::function<dragonBones::AnimationState*(dragonBones::Animation&)> starts[] = {
        [](dragonBones::Animation& animation) { return animation.play("m"); },
        [](dragonBones::Animation& animation) { return animation.gotoAndStopByProgress("m", 0.5f); },
        [](dragonBones::Animation& animation) { return animation.gotoAndPlayByTime("m", 1.f, 1); },
        [](dragonBones::Animation& animation) { return animation.fadeIn("m", 0.f); },
    };
    // With the default maximum the disposed armature is recycled and reports code 0; with 0 no
    // pool keeps anything, so it is deleted and reports code 1.
    for (std::size_t maxCount : {BaseObject::DefaultMaxCount, std::size_t(0)}) {
        BaseObject::setMaxCount(0, maxCount);
        for (const auto& start : starts) {
            Rig rig(skeleton(R"("bone":[{"name":"b"}],"skin":[{}],"animation":[{"name":"m","duration":4},{"name":"n","duration":4}])"));
            ASSERT_TRUE(rig.ok());
            // Gives the start under test a state to replace. The listener is set only afterwards,
            // so the "start" of "n" cannot trigger the disposal.
            rig.animation().play("n");
            dragonBones::Armature* armature = rig.armature;
            bool usableInListener = true;
            int disposals = 0;
            rig.display()->listener = [&](dragonBones::EventObject* event) {
                // The count rises only for START events and only the first one disposes, so a
                // count of 1 below also shows that no second "start" was sent.
                if (event->type == dragonBones::EventObject::START && disposals++ == 0) {
                    armature->dispose();
                    usableInListener = usableInListener && armature->getBone("b") != nullptr;
                }
            };
            std::vector<std::pair<BaseObject*, int>> returned;
            // Set just before the start and removed right after it, so the list holds only what
            // that start returned. The stored pointers may be dangling and are only compared.
            BaseObject::setRecycleOrDeleteCallback([&returned](BaseObject* object, int code) {
                returned.emplace_back(object, code);
            });
            EXPECT_EQ(start(rig.animation()), nullptr);
            BaseObject::setRecycleOrDeleteCallback(nullptr);
            EXPECT_EQ(disposals, 1);
            EXPECT_TRUE(usableInListener);
            // Returned once, when the start was over.
            EXPECT_EQ(std::count(returned.begin(), returned.end(),
                                 std::make_pair(static_cast<BaseObject*>(armature), maxCount == 0 ? 1 : 0)),
                      1);
            rig.armature = nullptr; // already disposed
        }
    }
    BaseObject::setMaxCount(0, BaseObject::DefaultMaxCount);
}

} // namespace
