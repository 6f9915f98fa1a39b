#include "scripting/script-engine/ScriptingCore.h"

#include "core/base/AutoreleasePool.h"
#include "core/base/Ref.h"
#include "core/base/ScriptEngineManager.h"
#include "platform/ios/Application.h"
#include "scene/Node.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/CleanupTask.h"
#include "scripting/script-engine/GlobalFunctions.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "script/ScriptRuntimeSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Exported by the library without a public header: a collection of the young objects only, which
// leaves the dead ones to be swept later.
extern "C" void JSSynchronousEdenCollectForDebugging(JSContextRef ctx);

namespace {

// A reference-counted type with a script class ("Probe"), and one without ("Stranger").
class Probe : public qf::Ref {
public:
    static Probe* make() { return new Probe(); }
};

class Stranger : public qf::Ref {
};

// The script objects own one reference of their native object.
bool releaseNative(se::State& s)
{
    static_cast<qf::Ref*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZER(releaseNative)

bool registerProbeClasses(se::Object* global)
{
    se::Class* probe = se::Class::create("Probe", global, nullptr, nullptr);
    probe->defineFinalizeFunction(SE_CALLBACK(releaseNative));
    probe->install();
    registerBindingClassType<Probe>(probe);

    se::Class* node = se::Class::create("TestNode", global, nullptr, nullptr);
    node->defineFinalizeFunction(SE_CALLBACK(releaseNative));
    node->install();
    registerBindingClassType<qf::Node>(node);
    return true;
}

// The application whose start-up a restart runs again: it starts a new machine.
class RestartingApplication : public qf::Application {
public:
    bool applicationDidFinishLaunching() override
    {
        ++launches;
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->addBeforeInitHook([] { BindingClassTypeMap::init(); });
        engine->addAfterCleanupHook([] { BindingClassTypeMap::destroy(); });
        engine->addRegisterCallback(jsb_register_global_variables);
        return engine->start();
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    LanguageType getCurrentLanguage() override { return LanguageType::ENGLISH; }
    const char* getCurrentLanguageCode() override { return "en"; }
    TargetPlatform getTargetPlatform() override { return TargetPlatform::IPHONE; }
    std::string getVersion() override { return ""; }
    bool openURL(const std::string&) override { return false; }

    int launches = 0;
};

class ScriptingCoreTest : public qf::test::ScriptMachineTest {
protected:
    void SetUp() override
    {
        core = ScriptingCore::getInstance();
        ASSERT_NE(core, nullptr);
        startMachine({jsb_register_global_variables, registerProbeClasses});
        eval("var links = [];"
             "function nameOf(o) { return o.name !== undefined ? o.name : (o instanceof Probe ? 'new Probe' : '?'); }");
        se::tiebook::setWatcher(noteTie);
    }

    // Each tie the engine's book carried out, as script sees it, in the script array "links".
    static void noteTie(se::Object* owner, se::Object* held, se::TieReason, bool tied)
    {
        se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
        se::Value links;
        se::Value nameOf;
        if (global->getProperty("links", &links) && links.isObject() && global->getProperty("nameOf", &nameOf)
            && nameOf.isObject()) {
            se::Value ownerName;
            se::Value heldName;
            nameOf.toObject()->call({se::Value(owner)}, nullptr, &ownerName);
            nameOf.toObject()->call({se::Value(held)}, nullptr, &heldName);
            uint32_t length = 0;
            links.toObject()->getArrayLength(&length);
            links.toObject()->setArrayElement(length, se::Value(std::string(tied ? "link " : "unlink ")
                                                                 + ownerName.toString() + " " + heldName.toString()));
        }
    }

    void TearDown() override
    {
        se::tiebook::setWatcher(nullptr);
        ScriptMachineTest::TearDown();
        for (qf::Ref* object : owned) {
            object->release();
        }
        core->setNodeEventListener(nullptr);
        core->setCallFromScript(false);
    }

    template <typename T>
    T* keep(T* object)
    {
        owned.push_back(object);
        return object;
    }

    // Gives the native object a named script object.
    template <typename T>
    T* bind(T* object, const std::string& name)
    {
        se::Value value;
        EXPECT_TRUE(native_ptr_to_seval(object, &value));
        value.toObject()->setProperty("name", se::Value(name));
        // Keeps the script object alive for the test, as an owner's property would.
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty(("bound_" + name).c_str(), value);
        return object;
    }

    std::string links() { return evalJson("links"); }

    ScriptingCore* core = nullptr;
    std::vector<qf::Ref*> owned;
};

TEST_F(ScriptingCoreTest, KindAndCalledFromScriptFlag)
{
    EXPECT_EQ(core->scriptKind(), 2);
    EXPECT_EQ(ScriptingCore::getInstance(), core);
    EXPECT_FALSE(core->isCallFromScript());
    core->setCallFromScript(true);
    EXPECT_TRUE(core->isCallFromScript());
}

TEST_F(ScriptingCoreTest, LinkingNeedsTheOwnersScriptObject)
{
    Probe* owner = keep(Probe::make());
    Probe* target = bind(keep(Probe::make()), "target");
    core->linkScriptObject(owner, target, qf::TieReason::Child);
    core->unlinkScriptObject(owner, target, qf::TieReason::Child);
    core->linkScriptObject(nullptr, target, qf::TieReason::Child);
    EXPECT_EQ(links(), "[]");
}

TEST_F(ScriptingCoreTest, LinkingTiesExistingScriptObjectsEachTime)
{
    Probe* owner = bind(keep(Probe::make()), "owner");
    Probe* target = bind(keep(Probe::make()), "target");
    core->linkScriptObject(owner, target, qf::TieReason::Child);
    core->linkScriptObject(owner, target, qf::TieReason::Child);
    core->unlinkScriptObject(owner, target, qf::TieReason::Child);
    EXPECT_EQ(links(), "[\"link owner target\",\"link owner target\",\"unlink owner target\"]");
}

// A pair kept for two reasons (a toggle's sub-item that is also its shown child) stays tied until
// both are untied, in whichever order; untying a reason the pair lacks, or again, does nothing.
TEST_F(ScriptingCoreTest, APairStaysLinkedUntilItsLastReasonIsUnlinked)
{
    struct Row {
        const char* name;
        std::vector<std::pair<bool, qf::TieReason>> steps;
        const char* links;
    };
    using qf::TieReason;
    const Row rows[] = {
        {"child, then sub-item, child untied first",
         {{true, TieReason::Child}, {true, TieReason::SubItem}, {false, TieReason::Child}, {false, TieReason::SubItem}},
         R"(["link owner target","link owner target","unlink owner target"])"},
        {"sub-item untied first",
         {{true, TieReason::Child}, {true, TieReason::SubItem}, {false, TieReason::SubItem}, {false, TieReason::Child}},
         R"(["link owner target","link owner target","unlink owner target"])"},
        {"a reason never tied, then one untied twice",
         {{true, TieReason::Stencil}, {false, TieReason::Child}, {false, TieReason::Stencil},
          {false, TieReason::Stencil}},
         R"(["link owner target","unlink owner target"])"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        eval("links = [];");
        Probe* owner = bind(keep(Probe::make()), "owner");
        Probe* target = bind(keep(Probe::make()), "target");
        for (const auto& step : row.steps) {
            if (step.first) {
                core->linkScriptObject(owner, target, step.second);
            } else {
                core->unlinkScriptObject(owner, target, step.second);
            }
        }
        EXPECT_EQ(links(), row.links);
    }
}

TEST_F(ScriptingCoreTest, LinkingMakesTheTargetsScriptObjectWhenItsClassIsRegistered)
{
    Probe* owner = bind(keep(Probe::make()), "owner");
    Probe* target = keep(Probe::make());
    core->linkScriptObject(owner, target, qf::TieReason::Child);
    EXPECT_EQ(links(), "[\"link owner new Probe\"]");
    EXPECT_EQ(target->getReferenceCount(), 2u);
    se::Object* made = se::Object::getObjectWithPtr(target);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getPrivateData(), target);
    made->decRef();

    core->linkScriptObject(owner, target, qf::TieReason::Child);
    EXPECT_EQ(target->getReferenceCount(), 2u);
    EXPECT_EQ(links(), "[\"link owner new Probe\",\"link owner new Probe\"]");
}

TEST_F(ScriptingCoreTest, TargetsOfUnregisteredTypesAreLeftAlone)
{
    Probe* owner = bind(keep(Probe::make()), "owner");
    Stranger* stranger = keep(new Stranger());
    core->linkScriptObject(owner, stranger, qf::TieReason::Child);
    core->unlinkScriptObject(owner, stranger, qf::TieReason::Child);
    EXPECT_EQ(links(), "[]");
    EXPECT_EQ(stranger->getReferenceCount(), 1u);
    EXPECT_EQ(se::Object::getObjectWithPtr(stranger), nullptr);
}

TEST_F(ScriptingCoreTest, UnlinkingChildrenGoesDepthFirst)
{
    auto* root = bind(keep(new qf::Node(nullptr)), "root");
    auto* a = bind(new qf::Node(nullptr), "a");
    auto* a1 = bind(new qf::Node(nullptr), "a1");
    auto* a2 = new qf::Node(nullptr);
    auto* b = bind(new qf::Node(nullptr), "b");
    root->addChild(a);
    a->addChild(a1);
    a->addChild(a2);
    root->addChild(b);
    for (qf::Node* node : {a, a1, a2, b}) {
        // As an installed engine is told by addChild.
        core->keepScriptObject(node->getParent(), node, qf::TieReason::Child);
        node->release();
    }
    eval("links = [];");
    core->unlinkChildrenRecursive(root);
    core->unlinkChildrenRecursive(nullptr);
    // a2 has no script object: nothing to untie for it.
    EXPECT_EQ(links(), "[\"unlink root a\",\"unlink a a1\",\"unlink root b\"]");
    root->removeAllChildren();
}

TEST_F(ScriptingCoreTest, NodeEventsGoToTheListenerForCodesZeroToFourAndNoticesForFiveToSeven)
{
    static std::vector<std::pair<qf::Node*, int32_t>> calls;
    calls.clear();
    qf::Node* node = keep(new qf::Node(nullptr));
    const auto deliver = [this](qf::Node* target, int32_t code) {
        const auto event = static_cast<qf::NodeScriptEvent>(code);
        qf::NodeHookData data{target, &event};
        qf::ScriptHookEvent hook{qf::ScriptHookKind::nodeEvent, &data};
        return core->deliverScriptEvent(&hook);
    };

    EXPECT_EQ(deliver(node, 0), 0); // no listener yet
    EXPECT_TRUE(core->setNodeEventListener([](qf::Node* target, int32_t code) {
        calls.emplace_back(target, code);
        return code % 2 == 0;
    }));
    for (int32_t code = 0; code <= 4; ++code) {
        EXPECT_EQ(deliver(node, code), code % 2 == 0 ? 1 : 0) << code;
    }
    EXPECT_EQ(deliver(node, 5), 0);
    EXPECT_EQ(deliver(node, -1), 0);
    // Notices of a pause, a resume and a change of scheduler reach it too; nothing else does as a notice.
    for (const int32_t code : {0, 4, 5, 6, 7, 8}) {
        const auto notice = static_cast<qf::NodeScriptEvent>(code);
        qf::NodeHookData data{node, &notice};
        qf::ScriptHookEvent hook{qf::ScriptHookKind::nodeNotice, &data};
        EXPECT_EQ(core->deliverScriptEvent(&hook), 0) << code;
    }
    EXPECT_EQ(deliver(nullptr, 0), 0);
    qf::NodeHookData noCode{node, nullptr};
    qf::ScriptHookEvent withoutCode{qf::ScriptHookKind::nodeEvent, &noCode};
    EXPECT_EQ(core->deliverScriptEvent(&withoutCode), 0);
    qf::ScriptHookEvent withoutData{qf::ScriptHookKind::nodeEvent, nullptr};
    EXPECT_EQ(core->deliverScriptEvent(&withoutData), 0);
    EXPECT_EQ(core->deliverScriptEvent(nullptr), 0);
    qf::ScriptHookEvent unknown{static_cast<qf::ScriptHookKind>(7), &noCode};
    EXPECT_EQ(core->deliverScriptEvent(&unknown), 0);

    ASSERT_EQ(calls.size(), 8u);
    for (int32_t code = 0; code <= 4; ++code) {
        EXPECT_EQ(calls[static_cast<size_t>(code)], std::make_pair(node, code));
    }
    EXPECT_EQ(calls[5], std::make_pair(node, 5));
    EXPECT_EQ(calls[6], std::make_pair(node, 6));
    EXPECT_EQ(calls[7], std::make_pair(node, 7));
}

TEST_F(ScriptingCoreTest, ActionStepsCallTheScriptUpdate)
{
    // The hook only uses the action's address to find its script object.
    Probe* stepping = bind(keep(Probe::make()), "stepping");
    Probe* plain = bind(keep(Probe::make()), "plain");
    Probe* unbound = keep(Probe::make());
    eval("var steps = [];"
         "bound_stepping.update = function (dt) { steps.push([this.name, dt, arguments.length]); };"
         "bound_plain.update = 3;");
    const auto step = [this](qf::Ref* action, const qf::ActionScriptEvent* code, float* time) {
        qf::ActionHookData data{reinterpret_cast<qf::Action*>(action), code, time};
        qf::ScriptHookEvent hook{qf::ScriptHookKind::actionEvent, &data};
        return core->deliverScriptEvent(&hook);
    };
    const qf::ActionScriptEvent stepCode = qf::ActionScriptEvent::step;
    const qf::ActionScriptEvent otherCode = static_cast<qf::ActionScriptEvent>(1);
    float time = 0.25f;
    // A script update replaces the action's own: the event is answered handled.
    EXPECT_EQ(step(stepping, &stepCode, &time), 1);
    EXPECT_EQ(step(stepping, &otherCode, &time), 0);
    EXPECT_EQ(step(stepping, nullptr, &time), 0);
    EXPECT_EQ(step(plain, &stepCode, &time), 0);
    EXPECT_EQ(step(unbound, &stepCode, &time), 0);
    EXPECT_EQ(step(nullptr, &stepCode, &time), 0);
    EXPECT_EQ(evalJson("steps"), "[[\"stepping\",0.25,1]]");

    eval("bound_stepping.update = function () { throw new Error('update failed'); };");
    int result = -1;
    const std::string printed = qf::test::captureOutput([&] { result = step(stepping, &stepCode, &time); });
    EXPECT_EQ(result, 1) << "a script update that throws still stands for the action's own";
    EXPECT_TRUE(contains(printed, "update failed")) << printed;
}

TEST_F(ScriptingCoreTest, AnActionSteppedWithoutAScriptObjectIsLookedUpOnceItGetsOne)
{
    // The first step finds no script object and lets later steps skip the script; the script
    // object made afterwards must be asked again.
    Probe* late = keep(Probe::make());
    const qf::ActionScriptEvent stepCode = qf::ActionScriptEvent::step;
    float time = 0.5f;
    qf::ActionHookData data{reinterpret_cast<qf::Action*>(late), &stepCode, &time};
    qf::ScriptHookEvent hook{qf::ScriptHookKind::actionEvent, &data};
    EXPECT_EQ(core->deliverScriptEvent(&hook), 0);
    EXPECT_EQ(core->deliverScriptEvent(&hook), 0);
    bind(late, "late");
    eval("var lateSteps = []; bound_late.update = function (t) { lateSteps.push(t); };");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(core->deliverScriptEvent(&hook), 1);
    }
    EXPECT_EQ(evalJson("lateSteps"), "[0.5,0.5]");
}

TEST_F(ScriptingCoreTest, RestartRunsTheStartUpOnANewMachine)
{
    RestartingApplication application;
    const uint32_t oldMachine = se::ScriptEngine::getInstance()->getVMId();
    eval("var fromOldMachine = 1;");
    qf::ScriptHookEvent restart{qf::ScriptHookKind::restart, nullptr};
    EXPECT_EQ(core->deliverScriptEvent(&restart), 0);
    EXPECT_EQ(application.launches, 1);
    EXPECT_TRUE(se::ScriptEngine::getInstance()->isValid());
    EXPECT_NE(se::ScriptEngine::getInstance()->getVMId(), oldMachine);
    EXPECT_EQ(evalJson("[typeof fromOldMachine, typeof qf.pAdd]"), "[\"undefined\",\"function\"]");
}

TEST_F(ScriptingCoreTest, DeletingTheHookDestroysTheScriptEngine)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    ASSERT_TRUE(engine->isValid());
    qf::ScriptEngineManager::getInstance()->setScriptEngine(core);
    qf::ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
    EXPECT_FALSE(se::ScriptEngine::getInstance()->isValid());
    EXPECT_EQ(se::ScriptEngine::getInstance()->getVMId(), 0u);
    core = ScriptingCore::getInstance();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->scriptKind(), 2);
}

// Native objects whose script objects nothing in script keeps: made, then dropped at once.
class DroppedScriptObjects : public ScriptingCoreTest {
protected:
    // The native object's script object, made when it has none and left to the collector.
    Probe* dropScriptObject(Probe* native)
    {
        se::Value value;
        EXPECT_TRUE(native_ptr_to_seval(native, &value));
        return native;
    }

    // count new native objects whose script objects were made and dropped, each with its wrapper
    // (one reference for the caller).
    std::vector<std::pair<Probe*, se::Object*>> droppedWrappers(int count)
    {
        std::vector<std::pair<Probe*, se::Object*>> dropped;
        for (int i = 0; i < count; ++i) {
            Probe* native = dropScriptObject(keep(Probe::make()));
            dropped.emplace_back(native, se::Object::getObjectWithPtr(native));
            EXPECT_NE(dropped.back().second, nullptr);
        }
        return dropped;
    }

    // Whether a collection found the script object of the native object's wrapper dead.
    static bool condemned(Probe* native)
    {
        const auto it = se::NativePtrToObjectMap::findAny(native);
        return it != se::NativePtrToObjectMap::end() && it->second->_isCondemned();
    }
};

// CTest collects every few allocations in this suite (JSC_slowPathAllocsBetweenGCs).
using ScriptingCoreUnderCollections = DroppedScriptObjects;

// An owner that only the engine holds (a dispatcher that script looked up once) is tied to targets
// whose script objects the tying makes; a collection that making brings must not take the owner's.
TEST_F(ScriptingCoreUnderCollections, TheOwnerOutlivesTheMakingOfTheTargetsScriptObject)
{
    constexpr int kTies = 300;
    Probe* owner = keep(Probe::make());
    int ownersCollectedWhileTied = 0;
    for (int i = 0; i < kTies; ++i) {
        dropScriptObject(owner);
        core->linkScriptObject(owner, keep(Probe::make()), qf::TieReason::Child);
        ownersCollectedWhileTied += condemned(owner) ? 1 : 0;
    }
    EXPECT_EQ(ownersCollectedWhileTied, 0);
    EXPECT_EQ(evalJson("links.length"), std::to_string(kTies));
}

// A game's registry functions are never read by the engine's ties, even behind a getter that
// collects, and a tie keeps both objects alive through the call when nothing but the engine held
// them before it.
TEST_F(DroppedScriptObjects, AGameRegistryBehindAGetterThatCollectsIsNotRead)
{
    eval("var registry = jsb.registerNativeRef;"
         "Object.defineProperty(jsb, 'registerNativeRef', {configurable: true,"
         "    get: function () { for (var i = 0; i < 3; ++i) __jsc__.garbageCollect(); return registry; }});");
    constexpr int kPairs = 20;
    int collectedInTheCall = 0;
    for (int i = 0; i < kPairs; ++i) {
        Probe* owner = dropScriptObject(keep(Probe::make()));
        Probe* target = dropScriptObject(keep(Probe::make()));
        se::Object* ownerObject = se::Object::getObjectWithPtr(owner);
        se::Object* targetObject = se::Object::getObjectWithPtr(target);
        ASSERT_NE(ownerObject, nullptr);
        ASSERT_NE(targetObject, nullptr);
        EXPECT_TRUE(ownerObject->attachObject(targetObject, se::TieReason::Member));
        collectedInTheCall += condemned(owner) || condemned(target) ? 1 : 0;
        ownerObject->decRef();
        targetObject->decRef();
    }
    EXPECT_EQ(collectedInTheCall, 0);
    EXPECT_EQ(evalJson("links.length"), std::to_string(kPairs));
}

// A wrapper kept past a collection that took its script object is never handed to script.
TEST_F(DroppedScriptObjects, CollectedScriptObjectsAreNotTied)
{
    Probe* target = bind(keep(Probe::make()), "target");
    const auto owners = droppedWrappers(50);
    se::Object* targetObject = se::Object::getObjectWithPtr(target);
    ASSERT_NE(targetObject, nullptr);
    eval("for (var i = 0; i < 3; ++i) __jsc__.garbageCollect();");
    size_t collected = 0;
    for (const auto& entry : owners) {
        se::Object* owner = entry.second;
        // Condemned, or already finalized by the sweeping that followed.
        const bool dead = !owner->isAlive() || owner->_isCondemned();
        collected += dead ? 1 : 0;
        EXPECT_NE(owner->attachObject(targetObject, se::TieReason::Member), dead);
        owner->decRef();
    }
    targetObject->decRef();
    // Most of them died (a stale copy on the stack may keep a few).
    EXPECT_GT(collected, owners.size() / 2);
    EXPECT_EQ(evalJson("links.length"), std::to_string(owners.size() - collected));
}

// The collector finishes collections on threads of its own, so a wrapper looked up by its native
// pointer may lose its script object before the engine roots it (as a tie roots its owner's). Such
// a root protects nothing: a protected dead object would be freed by its finalizer and read by the
// next marking. A live one stays rooted through collections.
TEST_F(DroppedScriptObjects, RootingAWrapperWhoseScriptObjectWasCollectedProtectsNothing)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    Probe* survivor = bind(keep(Probe::make()), "survivor");
    const auto wrappers = droppedWrappers(50);
    se::Object* survivorObject = se::Object::getObjectWithPtr(survivor);
    ASSERT_NE(survivorObject, nullptr);
    eval("delete this.bound_survivor;");
    const se::Value rootedSurvivor(survivorObject, true);
    survivorObject->decRef();
    se::ScriptEngine::getInstance()->garbageCollect();

    std::vector<se::Value> rooted;
    size_t collected = 0;
    for (const auto& entry : wrappers) {
        se::Object* wrapper = entry.second;
        collected += !wrapper->isAlive() || wrapper->_isCondemned() ? 1 : 0;
        rooted.emplace_back(wrapper, true);
        wrapper->decRef();
    }
    // Most of them died (a stale copy on the stack may keep a few).
    EXPECT_GT(collected, wrappers.size() / 2);
    for (int i = 0; i < 3; ++i) {
        eval("var garbage = []; for (var i = 0; i < 20000; ++i) garbage.push({ n: i }); garbage = null;");
        se::ScriptEngine::getInstance()->garbageCollect();
    }
    se::Value name;
    EXPECT_TRUE(survivorObject->isAlive() && !survivorObject->_isCondemned());
    EXPECT_TRUE(survivorObject->getProperty("name", &name));
    EXPECT_EQ(name.toString(), "survivor");
}

// Condemned by a collection but not yet finalized (the collector sweeps lazily): rooting the wrapper
// then must not bring the script object back, or it is never finalized and its native never freed.
TEST_F(DroppedScriptObjects, AScriptObjectCondemnedBeforeItsWrapperIsRootedIsStillFinalized)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    const auto dropped = droppedWrappers(50);
    JSSynchronousEdenCollectForDebugging(se::ScriptEngine::getInstance()->_getContext());
    std::vector<se::Value> rooted;
    std::vector<Probe*> condemnedUnfinalized;
    for (const auto& [native, wrapper] : dropped) {
        if (wrapper->isAlive() && wrapper->_isCondemned()) {
            condemnedUnfinalized.push_back(native);
        }
        rooted.emplace_back(wrapper, true);
        wrapper->decRef();
    }
    ASSERT_GT(condemnedUnfinalized.size(), dropped.size() / 2);
    for (int i = 0; i < 2; ++i) {
        se::ScriptEngine::getInstance()->garbageCollect();
    }
    size_t finalized = 0;
    for (Probe* native : condemnedUnfinalized) {
        // The test's own reference is the last one once the script object was finalized.
        finalized += native->getReferenceCount() == 1 ? 1 : 0;
    }
    EXPECT_EQ(finalized, condemnedUnfinalized.size());
}

// The existing script object of a native, handed out for script, is held as a new one is: rooted,
// so that no collection can take it before script has it.
TEST_F(DroppedScriptObjects, TheExistingScriptObjectHandedOutLivesWhileTheValueHoldsIt)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    Probe* native = dropScriptObject(keep(Probe::make()));
    se::Value value;
    bool existed = false;
    ASSERT_TRUE(native_ptr_to_seval(native, &value, &existed));
    ASSERT_TRUE(existed);
    for (int i = 0; i < 2; ++i) {
        se::ScriptEngine::getInstance()->garbageCollect();
    }
    se::Object* object = value.toObject();
    ASSERT_TRUE(object->isAlive() && !object->_isCondemned());
    EXPECT_EQ(native->getReferenceCount(), 2u);
    se::Value mark;
    EXPECT_TRUE(object->setProperty("mark", se::Value(7)) && object->getProperty("mark", &mark));
    EXPECT_EQ(mark.toNumber(), 7);
}

TEST(CleanupTaskTest, TasksRunWhenTheCurrentPoolIsCleared)
{
    std::vector<std::string> ran;
    CleanupTask::pushTaskToAutoReleasePool([&ran] { ran.push_back("first"); });
    CleanupTask::pushTaskToAutoReleasePool([&ran] { ran.push_back("second"); });
    CleanupTask::pushTaskToAutoReleasePool(nullptr);
    EXPECT_TRUE(ran.empty());
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(ran.size(), 2u);
}

} // namespace
