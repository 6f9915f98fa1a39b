#pragma once

#include "core/base/Ref.h"

namespace qf {

// One accelerometer reading. Copies are independent readings with a reference count of their own.
class Acceleration : public Ref {
public:
    Acceleration();
    Acceleration(const Acceleration& other);
    Acceleration& operator=(const Acceleration& other);
    ~Acceleration() override;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;
};

} // namespace qf
