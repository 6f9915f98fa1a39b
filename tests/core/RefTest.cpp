/*
 * Checks reference counting and the deferred releases of autorelease pools by letting tracked
 * objects write their names to a journal as they die. A new object starts with one reference;
 * autorelease() hands one release to the current pool, which carries it out when it is cleared or
 * destroyed. The pool manager is shared by the whole process, so the fixture destroys it around
 * each test.
 */
#include "core/base/AutoreleasePool.h"
#include "core/base/Ref.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records its destruction in a shared journal so tests can see when and in which order objects die.
class Tracked : public qf::Ref {
public:
    // The journal is not owned and must outlive the object, which writes to it from its
    // destructor.
    Tracked(std::vector<std::string>* journal, std::string name)
        : _journal(journal)
        , _name(std::move(name))
    {
    }
    ~Tracked() override
    {
        // The name is recorded before the callback runs, so an object that dies because of the
        // callback appears later in the journal.
        _journal->push_back(_name);
        if (onDestroy) {
            onDestroy();
        }
    }

    std::function<void()> onDestroy;

private:
    std::vector<std::string>* _journal;
    std::string _name;
};

class RefTest : public testing::Test {
protected:
    // Every test starts and ends without a pool manager, so pooled objects of other tests cannot leak in.
    void SetUp() override { qf::AutoreleasePoolManager::destroyInstance(); }
    // Objects still pooled die here, while the fixture and its journal still exist.
    void TearDown() override { qf::AutoreleasePoolManager::destroyInstance(); }

    // Clears just the current pool; getInstance() creates the manager if the test has not used it
    // yet.
    static void drain() { qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear(); }

    std::vector<std::string> destroyed;
};

TEST_F(RefTest, CountStartsAtOneAndLastReleaseDestroys)
{
    auto* object = new Tracked(&destroyed, "a");
    EXPECT_EQ(object->getReferenceCount(), 1u);
    object->retain();
    object->retain();
    EXPECT_EQ(object->getReferenceCount(), 3u);
    object->release();
    object->release();
    EXPECT_EQ(object->getReferenceCount(), 1u);
    EXPECT_TRUE(destroyed.empty());
    // Released through a base pointer: the derived destructor must still run.
    static_cast<qf::Ref*>(object)->release();
    EXPECT_EQ(destroyed, std::vector<std::string>{"a"});
}

TEST_F(RefTest, AutoreleaseKeepsCountAndReturnsObject)
{
    auto* object = new Tracked(&destroyed, "a");
    EXPECT_EQ(object->autorelease(), object);
    EXPECT_EQ(object->getReferenceCount(), 1u);
    drain();
}

TEST_F(RefTest, DrainDestroysUnretainedAndKeepsRetained)
{
    auto* dropped = new Tracked(&destroyed, "dropped");
    auto* kept = new Tracked(&destroyed, "kept");
    dropped->autorelease();
    kept->autorelease();
    // The count is now 2, and the pool's release brings it back to 1, which belongs to the test.
    kept->retain();

    drain();
    EXPECT_EQ(destroyed, std::vector<std::string>{"dropped"});
    EXPECT_EQ(kept->getReferenceCount(), 1u);

    // The pool does not hold it any more: a second drain leaves it alone.
    drain();
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
}

TEST_F(RefTest, DrainReleasesInOrderOfAddition)
{
    for (const char* name : {"first", "second", "third"}) {
        (new Tracked(&destroyed, name))->autorelease();
    }
    drain();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(RefTest, EachAutoreleaseIsOneReleaseAtDrain)
{
    auto* object = new Tracked(&destroyed, "twice");
    // Two retains bring the count to 3. Being pooled twice then costs two releases at the drain
    // and leaves 1.
    object->retain();
    object->retain();
    object->autorelease();
    object->autorelease();
    drain();
    EXPECT_EQ(object->getReferenceCount(), 1u);
    object->release();
    EXPECT_EQ(destroyed.size(), 1u);
}

TEST_F(RefTest, AutoreleaseDuringDrainWaitsForNextDrain)
{
    auto* late = new Tracked(&destroyed, "late");
    auto* early = new Tracked(&destroyed, "early");
    // Destroying early adds an object to the pool in the middle of the drain. The drain must cope
    // with that growth and leave late for the next round; until then its initial reference keeps
    // the captured pointer valid.
    early->onDestroy = [late] { late->autorelease(); };
    early->autorelease();

    drain();
    EXPECT_EQ(destroyed, std::vector<std::string>{"early"});
    EXPECT_EQ(late->getReferenceCount(), 1u);

    drain();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"early", "late"}));
}

TEST_F(RefTest, FirstAutoreleaseCreatesNamedFirstPool)
{
    auto* object = new Tracked(&destroyed, "a");
    // SetUp removed the manager, so this call has to bring both the manager and its first pool
    // into being.
    object->autorelease();
    qf::AutoreleasePool* pool = qf::AutoreleasePoolManager::getInstance()->getCurrentPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->getName(), "qf autorelease pool");
    pool->clear();
    EXPECT_EQ(destroyed, std::vector<std::string>{"a"});
}

TEST_F(RefTest, DestroyInstanceReleasesPooledObjectsOnceAndStartsAfresh)
{
    auto* once = new Tracked(&destroyed, "once");
    auto* survivor = new Tracked(&destroyed, "survivor");
    once->autorelease();
    // The survivor holds two references, one for the pool and one for the test. A second release
    // during teardown would destroy it and show up in the journal.
    survivor->retain();
    survivor->autorelease();

    qf::AutoreleasePoolManager::destroyInstance();
    EXPECT_EQ(destroyed, std::vector<std::string>{"once"});
    EXPECT_EQ(survivor->getReferenceCount(), 1u);

    qf::AutoreleasePool* freshPool = qf::AutoreleasePoolManager::getInstance()->getCurrentPool();
    ASSERT_NE(freshPool, nullptr);
    EXPECT_EQ(freshPool->getName(), "qf autorelease pool");
    // The fresh pool starts empty: draining it must not touch the survivor.
    freshPool->clear();
    EXPECT_EQ(survivor->getReferenceCount(), 1u);
    survivor->release();
}

// Unlike a single drain, teardown has no next round. It must go on until nothing is pooled, or
// late would never be released.
TEST_F(RefTest, DestroyInstanceAlsoReleasesObjectsAutoreleasedByDyingObjects)
{
    auto* late = new Tracked(&destroyed, "late");
    auto* early = new Tracked(&destroyed, "early");
    early->onDestroy = [late] { late->autorelease(); };
    early->autorelease();

    qf::AutoreleasePoolManager::destroyInstance();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"early", "late"}));
}

TEST_F(RefTest, NestedPoolIsCurrentUntilDestroyed)
{
    qf::AutoreleasePool* outer = qf::AutoreleasePoolManager::getInstance()->getCurrentPool();
    auto* outerObject = new Tracked(&destroyed, "outer");
    outerObject->autorelease();
    {
        // The pool becomes current when constructed. Leaving the block releases its objects and
        // makes the outer pool current again, so objects autoreleased inside die early while the
        // outer one waits for its own drain.
        qf::AutoreleasePool inner("inner");
        EXPECT_EQ(qf::AutoreleasePoolManager::getInstance()->getCurrentPool(), &inner);
        (new Tracked(&destroyed, "inner"))->autorelease();
    }
    EXPECT_EQ(destroyed, std::vector<std::string>{"inner"});
    EXPECT_EQ(qf::AutoreleasePoolManager::getInstance()->getCurrentPool(), outer);
    drain();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"inner", "outer"}));
}

} // namespace
