#pragma once

#include <cstdint>

namespace qf {

// Why an engine object keeps another, for the script engine's ties: one owner may keep one object
// for several reasons at once (a toggle's sub-item that is also its shown child, a clipping node's
// stencil that is also its child), and each reason is tied and untied on its own, so that the pair
// stays tied until its last reason goes. At most 32 reasons.
enum class TieReason : uint8_t {
    Child,
    ProtectedChild,
    // A toggle's sub-items.
    SubItem,
    // A multiplex's layers.
    Layer,
    Stencil,
    UserObject,
    ProgramState,
    // A node's own piece that it draws or shows (a render texture's sprite, a nine-slice's sprite).
    Part,
    // The director's running scene and scene stack.
    Scene,
    NotificationNode,
    Listener,
    // An action manager's actions, under their targets.
    RunningAction,
    // A script action started on a target.
    StartedAction,
    // An action's target.
    Target,
    // An action that another runs (a sequence's, a repeat's, a speed's).
    InnerAction,
    ForcedTarget,
    Texture,
    AlphaTexture,
    SpriteFrame,
    Program,
    // A cache's or a map's records (textures, frames, programs, tile sets, layers, objects).
    Record,
    Component,
    // A director's or a keeper's services (scheduler, action manager, dispatcher).
    Service,
    Touch,
    Asset,
    // A link script set on an object that keeps no reference (a node's parent or scheduler).
    Link,
};

} // namespace qf
