#pragma once

#include "platform/ios/ApplicationProtocol.h"

namespace qf {

// The platform's application object; the game derives the one concrete instance from it. Main
// thread only.
class Application : public ApplicationProtocol {
public:
    // Makes this object the shared instance.
    Application();
    ~Application() override;

    // The shared instance, or null before the application object exists; never creates one.
    static Application* getInstance();
    // Forgets the shared instance, when there is one, reports it gone (core/base/InstanceWatch.h, as
    // the destructor of the shared instance does) and deletes it. Inside a ShellCall the
    // object is forgotten at once but deleted only when the outermost ShellCall ends, so that a
    // script asking for it never deletes the object under the running call; it is never deleted
    // twice.
    static void destroyInstance();

    // Marks a call of the application shell into the game (launch, a frame, a life-cycle change):
    // scripts may run inside it. Nestable; stack objects only.
    class ShellCall {
    public:
        ShellCall();
        ~ShellCall();
        ShellCall(const ShellCall&) = delete;
        ShellCall& operator=(const ShellCall&) = delete;
    };

    // applicationDidFinishLaunching, then, when that succeeds, starts the frame driver. Does not
    // block: the run loop drives the frames afterwards. Always 0.
    int run();

    // Hands the interval (seconds per frame) to the frame driver, which restarts at that rate.
    void setAnimationInterval(float interval) override;
    // The language of the user's locale (LC_ALL, else LC_MESSAGES, else LANG), by the table of
    // LanguageType; English for any language not in it.
    LanguageType getCurrentLanguage() override;
    // The language code of the user's locale ("zh" for zh_CN.UTF-8, "en" for the C locale), in a
    // process-wide buffer that every call overwrites; codes of any length fit. The pointer stays
    // valid for the life of the process.
    const char* getCurrentLanguageCode() override;
    // IPAD on a pad-shaped screen, else IPHONE.
    TargetPlatform getTargetPlatform() override;
    // The bundle's "CFBundleShortVersionString"; "" when it has none.
    std::string getVersion() override;
    // Hands a URL (a scheme followed by ":", printable ASCII only) to the desktop's opener as one
    // argument, without a shell. False for anything else, without a display, or when the opener
    // cannot be started.
    bool openURL(const std::string& url) override;
    // Called after the screen rotated, with the surface size in pixels; nothing to do here.
    virtual void applicationScreenSizeChanged(int newWidth, int newHeight);
};

} // namespace qf
