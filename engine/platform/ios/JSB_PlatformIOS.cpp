/*
 * Makes the channel id callable from scripts by registering a class with one method that takes no
 * arguments and returns a string object.
 */
#include "platform/ios/JSB_PlatformIOS.h"

#include "platform/ios/BundleInfo.h"
#include "platform/ios/ClassRuntime.h"

namespace qf {

void JSB_PlatformIOS::registerClass()
{
    RuntimeClass* runtimeClass = ClassRuntime::getInstance()->registerClass("JSB_PlatformIOS");
    if (!runtimeClass) {
        return;
    }
    runtimeClass->addClassMethod("getChannelID", MethodSignature{{}, RuntimeType::Object},
                                 [](const std::vector<RuntimeValue>&) {
                                     // The channel is looked up at each call, not captured at
                                     // registration.
                                     return RuntimeValue::object(RuntimeObject::string(getChannelID()));
                                 });
}

std::string JSB_PlatformIOS::getChannelID()
{
    return mainBundleInfoString("ASC_ChannelID");
}

} // namespace qf
