#include "scene/Scene.h"

#include "core/base/Director.h"
#include "core/base/StringUtils.h"
#include "renderer/Renderer.h"

#include <new>

namespace qf {

namespace {

Scene* autoreleased(Scene* scene, bool initialised)
{
    if (scene && initialised) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

} // namespace

Scene* Scene::create()
{
    auto* scene = new (std::nothrow) Scene();
    return autoreleased(scene, scene && scene->init());
}

Scene* Scene::createWithSize(const Size& size)
{
    auto* scene = new (std::nothrow) Scene();
    return autoreleased(scene, scene && scene->initWithSize(size));
}

Scene::Scene()
{
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scene::Scene(EventDispatcher* eventDispatcher)
    : Node(eventDispatcher)
{
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scene::~Scene() = default;

std::string Scene::getDescription() const
{
    return StringUtils::format("<Scene | tag = %d>", getTag());
}

bool Scene::init()
{
    return initWithSize(Director::getInstance()->getWinSize());
}

bool Scene::initWithSize(const Size& size)
{
    setContentSize(size);
    return true;
}

void Scene::render(Renderer* renderer)
{
    Director* director = Director::getInstance();
    director->pushMatrix(Director::MatrixStackKind::PROJECTION);
    // An unmoved scene's own transform is the identity.
    visit(renderer, Mat4::IDENTITY, 0);
    renderer->render();
    director->popMatrix(Director::MatrixStackKind::PROJECTION);
}

} // namespace qf
