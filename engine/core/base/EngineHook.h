#pragma once

namespace qf {

// One function that the engine tells of a subject (an object being destroyed, an instance going),
// installed by a layer the engine must not depend on (the script side). Installing another
// replaces it; null installs none. Main thread only.
template <typename Subject>
class EngineHook {
public:
    using Function = void (*)(Subject subject);

    void install(Function function) { _function = function; }
    // Nothing for a null subject or when none is installed.
    void tell(Subject subject) const
    {
        if (subject && _function) {
            _function(subject);
        }
    }

private:
    Function _function = nullptr;
};

} // namespace qf
