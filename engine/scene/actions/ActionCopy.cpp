#include "scene/actions/ActionCopy.h"

#include "scene/actions/Action.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace qf {

namespace {

struct PendingLink {
    RefPtr<Action> original;
    std::function<void(Action*)> link;
};

// What the copies under way noted; one set for all the nested scopes of an outermost copy.
struct CopiesUnderWay {
    int depth = 0;
    std::unordered_map<const Action*, RefPtr<Action>> copies;
    std::vector<PendingLink> links;
};

CopiesUnderWay& underWay()
{
    static CopiesUnderWay state;
    return state;
}

} // namespace

ActionCopy::ActionCopy()
{
    ++underWay().depth;
}

ActionCopy::~ActionCopy()
{
    CopiesUnderWay& state = underWay();
    if (--state.depth > 0) {
        return;
    }
    // Taken first: a link may copy again (and so open a scope of its own).
    std::vector<PendingLink> links = std::move(state.links);
    std::unordered_map<const Action*, RefPtr<Action>> copies = std::move(state.copies);
    state.links.clear();
    state.copies.clear();
    for (PendingLink& pending : links) {
        const auto found = copies.find(pending.original.get());
        pending.link(found != copies.end() ? found->second.get() : pending.original.get());
    }
}

void ActionCopy::noteCopy(const Action* original, Action* copy)
{
    CopiesUnderWay& state = underWay();
    if (state.depth > 0 && copy) {
        state.copies[original] = copy;
    }
}

void ActionCopy::linkToCopyOf(Action* original, std::function<void(Action*)> link)
{
    CopiesUnderWay& state = underWay();
    if (state.depth == 0) {
        link(original);
        return;
    }
    state.links.push_back(PendingLink{RefPtr<Action>(original), std::move(link)});
}

} // namespace qf
