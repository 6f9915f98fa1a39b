/*
 * Passes notices of ending Box2D objects to a replaceable callback and then to a list of native
 * observers, by two routes: one for destruction, one for the release of a world. Contacts that
 * Box2D frees by itself reach the first route through wrappers placed in its contact registers,
 * while joints, fixtures and bodies are announced by whoever calls the announce functions. The
 * callbacks, the observer list and the saved destroy functions are process-wide, so
 * installContactRegisters must run before a contact is freed for its notice to be given.
 */
#include "DestroyNotice.h"

#include "JointCompat.h"
#include "TwoSidedChains.h"

#include <typeinfo>
#include <utility>
#include <vector>

namespace {

b2ObjectDestroyCallback destroyCallback = nullptr;
b2ObjectDestroyCallback releaseCallback = nullptr;

std::vector<std::pair<qf::box2d::DestroyObserver, void*>>& observers()
{
    static std::vector<std::pair<qf::box2d::DestroyObserver, void*>> list;
    return list;
}

void tellObservers(void* object, b2ObjectType type, bool worldDeleted)
{
    // By index: an observer may add or remove observers (though not destroy Box2D objects).
    const auto& list = observers();
    for (size_t i = 0; i < list.size(); ++i) {
        // The pair is copied out because an observer that adds another may make the vector move
        // its storage.
        const auto [observer, context] = list[i];
        observer(context, object, type, worldDeleted);
    }
}

// The registers are protected statics of b2Contact; a derived class may reach them.
class ContactRegisters : public b2Contact {
public:
    static void install()
    {
        // Box2D fills the registers lazily when it creates its first contact. Filling them here
        // and setting its flag keeps that later fill from overwriting the wrappers.
        if (!s_initialized) {
            InitializeRegisters();
            s_initialized = true;
        }
        // Comes before the wrapping so that the functions saved as originals are the ones the
        // two-sided contacts use.
        qf::box2d::installTwoSidedChainContacts(s_registers);
        wrapDestroyFunctions();
    }

private:
    static void wrapDestroyFunctions()
    {
        for (int a = 0; a < b2Shape::e_typeCount; ++a) {
            for (int b = 0; b < b2Shape::e_typeCount; ++b) {
                b2ContactDestroyFcn*& destroy = s_registers[a][b].destroyFcn;
                // Pairs without a destroy function stay null. Wrapping a wrapper would save
                // destroyWithNotice as its own original, and it would then call itself without
                // end.
                if (destroy && destroy != destroyWithNotice) {
                    originals[a][b] = destroy;
                    destroy = destroyWithNotice;
                }
            }
        }
    }

    // Runs where b2Contact::Destroy hands over to the pair's destroy function: the bodies are woken
    // and the contact is still whole.
    static void destroyWithNotice(b2Contact* contact, b2BlockAllocator* allocator)
    {
        // The two shape types, in the contact's own order, pick the cell that wrapDestroyFunctions
        // saved.
        const int a = contact->GetFixtureA()->GetType();
        const int b = contact->GetFixtureB()->GetType();
        b2NotifyObjectDestroy(contact, b2ObjectType_contact, typeid(*contact).name());
        originals[a][b](contact, allocator);
    }

    static inline b2ContactDestroyFcn* originals[b2Shape::e_typeCount][b2Shape::e_typeCount] = {};
};

struct ShapeNotice {
    b2ObjectType type;
    const char* name;
};

// By b2Shape::Type: circle, edge, polygon, chain.
constexpr ShapeNotice kShapeNotices[] = {
    {b2ObjectType_circleShape, "b2CircleShape"},
    {b2ObjectType_edgeShape, "b2EdgeShape"},
    {b2ObjectType_polygonShape, "b2PolygonShape"},
    {b2ObjectType_chainShape, "b2ChainShape"},
};

} // namespace

void b2SetObjectDestroyCallback(b2ObjectDestroyCallback callback)
{
    destroyCallback = callback;
}

void b2NotifyObjectDestroy(void* object, b2ObjectType type, const char* typeName)
{
    if (destroyCallback) {
        destroyCallback(object, type, typeName);
    }
    if (!observers().empty()) {
        tellObservers(object, type, false);
    }
}

namespace qf::box2d {

void setWorldReleaseCallback(b2ObjectDestroyCallback callback)
{
    releaseCallback = callback;
}

void notifyWorldRelease(void* object, b2ObjectType type, const char* typeName)
{
    if (releaseCallback) {
        releaseCallback(object, type, typeName);
    }
    if (!observers().empty()) {
        tellObservers(object, type, true);
    }
}

void addDestroyObserver(DestroyObserver observer, void* context)
{
    for (const auto& entry : observers()) {
        if (entry.first == observer && entry.second == context) {
            return;
        }
    }
    observers().emplace_back(observer, context);
}

void removeDestroyObserver(DestroyObserver observer, void* context)
{
    auto& list = observers();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == observer && it->second == context) {
            // addDestroyObserver keeps pairs unique, so there is no second match to look for.
            list.erase(it);
            return;
        }
    }
}

void installContactRegisters()
{
    static bool installed = false;
    if (!installed) {
        ContactRegisters::install();
        installed = true;
    }
}

void announceJoint(b2Joint* joint)
{
    // The notice goes first, so the callbacks run while the layer's records for the joint still
    // exist.
    b2NotifyObjectDestroy(joint, b2ObjectType_joint, jointTypeName(joint));
    forgetJoint(joint);
}

void announceFixture(b2Fixture* fixture)
{
    const int shapeType = fixture->GetType();
    if (shapeType >= 0 && shapeType < b2Shape::e_typeCount) {
        const ShapeNotice& notice = kShapeNotices[shapeType];
        b2NotifyObjectDestroy(fixture->GetShape(), notice.type, notice.name);
    }
    b2NotifyObjectDestroy(fixture, b2ObjectType_fixture, "b2Fixture");
}

void announceBody(b2Body* body)
{
    b2NotifyObjectDestroy(body, b2ObjectType_body, "b2Body");
}

const char* jointTypeName(const b2Joint* joint)
{
    // A rope joint is built as another Box2D class, so typeid would give that class's name
    // instead.
    return isRopeJoint(joint) ? kRopeJointTypeName : typeid(*joint).name();
}

} // namespace qf::box2d
