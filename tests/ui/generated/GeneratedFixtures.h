#pragma once

// Native classes of a test module generated into its own script namespace, "qftest": the shapes the
// physics and skeletal modules will need of the generator. Plain classes without reference counting:
// shapes that script constructs (and deletes with their script objects), a world that owns its
// bodies (their script objects never delete them), const and non-const accessors, a result found by
// its dynamic type, an argument of a type no script value converts to, and a widget whose parent
// class lives in another module ("qfui"). Main thread only.

#include "ui/Widget.h"

#include <memory>
#include <vector>

namespace qftest {

struct MassData {
    float mass = 0.0f;
};

class Shape {
public:
    static int& liveCount()
    {
        static int count = 0;
        return count;
    }
    Shape() { ++liveCount(); }
    virtual ~Shape() { --liveCount(); }
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;
    virtual int getKind() const { return 0; }
    void setRadius(float radius) { _radius = radius; }
    float getRadius() const { return _radius; }
    void computeMass(MassData* data) const
    {
        if (data) {
            data->mass = _radius * _radius;
        }
    }

private:
    float _radius = 0.0f;
};

class Circle : public Shape {
public:
    int getKind() const override { return 1; }
};

class Body {
public:
    explicit Body(int id) : _id(id) {}
    int getId() const { return _id; }
    Body* getNext() { return _next; }
    const Body* getNext() const { return _next; }
    void setNext(Body* next) { _next = next; }

private:
    int _id;
    Body* _next = nullptr;
};

class World {
public:
    World() = default;
    Body* createBody()
    {
        _bodies.push_back(std::make_unique<Body>(static_cast<int>(_bodies.size()) + 1));
        Body* body = _bodies.back().get();
        body->setNext(_first);
        _first = body;
        return body;
    }
    Body* getBodyList() { return _first; }
    const Body* getBodyList() const { return _first; }
    int getBodyCount() const { return static_cast<int>(_bodies.size()); }
    // A shape of the kind asked for, owned by the world; script sees it as its dynamic class.
    Shape* makeShape(int kind)
    {
        _shapes.push_back(kind == 1 ? std::unique_ptr<Shape>(new Circle()) : std::make_unique<Shape>());
        return _shapes.back().get();
    }

private:
    std::vector<std::unique_ptr<Body>> _bodies;
    std::vector<std::unique_ptr<Shape>> _shapes;
    Body* _first = nullptr;
};

// A widget of another module's class tree.
class Panel : public qf::ui::Widget {
public:
    static Panel* create() { return qf::createAutoreleased<Panel>(); }
    int getRows() const { return 3; }
};

} // namespace qftest
