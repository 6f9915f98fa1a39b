/*
 * Sets up the root node of a drawn tree and draws it. Creation gives the scene a size, either the
 * director's window or one passed in, and rendering first visits the tree to queue commands and
 * then has the renderer execute them.
 */
#include "scene/Scene.h"

#include "core/base/Director.h"
#include "core/base/StringUtils.h"
#include "renderer/Renderer.h"

namespace qf {

Scene* Scene::create()
{
    return createAutoreleased<Scene>();
}

Scene* Scene::createWithSize(const Size& size)
{
    return createAutoreleased<Scene>([&size](Scene* scene) { return scene->initWithSize(size); });
}

Scene::Scene()
{
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scene::Scene(EventDispatcher* eventDispatcher)
    : Node(eventDispatcher)
{
    // Repeated from the default constructor, since this one delegates to the Node constructor that
    // takes a dispatcher.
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
    const Mat4 transform = getNodeToParentTransform();
    director->pushMatrix(Director::MatrixStackKind::PROJECTION);
    visit(renderer, transform, 0);
    // The queued commands are drawn before the projection matrix is popped, so a projection
    // changed during the visit does not outlast this scene.
    renderer->render();
    director->popMatrix(Director::MatrixStackKind::PROJECTION);
}

} // namespace qf
