#pragma once

#include "platform/ios/ApplicationProtocol.h"

namespace qf {

// The platform's application object; the game derives the one concrete instance from it. Main thread
// only.
class Application : public ApplicationProtocol {
public:
    // Makes this object the shared instance.
    Application();
    ~Application() override;

    // The shared instance, or null before the application object exists; never creates one.
    static Application* getInstance();
    // Deletes the shared instance, when there is one.
    static void destroyInstance();

    void setAnimationInterval(float interval) override;
    virtual void applicationScreenSizeChanged(int newWidth, int newHeight);
};

} // namespace qf
