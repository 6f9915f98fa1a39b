#pragma once

#include <string>

namespace qf {

// The platform class "JSB_PlatformIOS" that scripts call by name through the class bridge:
// `callStaticMethod("JSB_PlatformIOS", "getChannelID")`. Main thread only.
class JSB_PlatformIOS {
public:
    // Adds the class and its methods to the class registry; repeating it changes nothing.
    static void registerClass();

    // The distribution channel: "ASC_ChannelID" of the bundle's "Info.plist"; "" when missing.
    static std::string getChannelID();
};

} // namespace qf
