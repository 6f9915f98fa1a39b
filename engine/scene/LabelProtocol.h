#pragma once

#include <string>

namespace qf {

// A node that shows a text its user sets. An interface added after qf::Node.
class LabelProtocol {
public:
    virtual ~LabelProtocol() = default;

    virtual void setString(const std::string& text) = 0;
    virtual const std::string& getString() const = 0;
};

} // namespace qf
