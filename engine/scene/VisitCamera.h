#pragma once

#include "core/math/Mat4.h"

namespace qf {

class Node;

// What a visit knows of the 2D cameras that draw parts of the scene through their transforms
// (editor::CameraNode, which lives above the scene graph, keeps it up to date): for nodes that place
// their children by where they show, such as ParallaxNode. Main thread only.
class VisitCamera {
public:
    // The product of the transforms of the camera targets whose visits are under way, outermost first;
    // identity outside every target.
    static const Mat4& current();
    // Pushed by a camera as its target's visit begins, popped as it ends.
    static void push(const Mat4& transform);
    static void pop();

    // Answers the transform a node will be drawn through by its own camera, as a target, or null.
    using TargetTransform = const Mat4* (*)(const Node* node);
    static void setTargetTransform(TargetTransform answer);
    // What node's visit will go through once its own visit begins: current() and, for a target, its
    // camera's transform.
    static Mat4 forVisitOf(const Node* node);
};

} // namespace qf
