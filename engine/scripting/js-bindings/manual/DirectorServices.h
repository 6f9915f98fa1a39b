#pragma once

// The director's services (its scheduler, action manager, event dispatcher, texture cache and GL
// view) live as long as the director, and so does a service's script object once script reaches it:
// the getters that hand one out keep it by the director's script object (the rooted singleton, made
// then if script has not asked for the director yet). A service a node was given instead is kept by
// the node's. Nothing the service holds (actions, listeners, textures) gets a script object from
// this.
// Main thread only.

namespace qf {
class Ref;
} // namespace qf

namespace jsb {

void keepService(qf::Ref* keeper, qf::Ref* service);

// The getter's result, after keepService: director.getScheduler() passes the director as keeper,
// node.getScheduler() the node.
template <class Service>
Service* keptService(qf::Ref* keeper, Service* service)
{
    keepService(keeper, service);
    return service;
}

} // namespace jsb
