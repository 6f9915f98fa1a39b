// The device's services and the shared application object from script.

#include "bindings/BindingsFixture.h"
#include "bindings/TestApplication.h"

#include "platform/ios/QFAccelerometerDispatcher.h"

#include <optional>
#include <string>

namespace qf::test {
namespace {

// Exercises device services, the accelerometer and the shared application object from script,
// within one open shell call. Setup opens that call and then creates the application; teardown
// ends the script side, destroys the application and closes the call, in that order. Results are
// checked through logged text, JSON values and, for the accelerometer, the native dispatcher
// itself. The last test destroys the application early, so teardown must also cope with there
// being none.
class PlatformBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // Script runs inside a call of the shell, as in the game: an application destroyed by
        // script is deleted only when that call ends.
        shellCall.emplace();
        // The pointer is not kept: the tests reach the application through getInstance, and
        // destroyInstance ends it.
        new TestApplication();
    }

    void TearDown() override
    {
        // The application goes after the script side. The shell call must close last, because a
        // destroyed application is deleted only when that call ends.
        BindingsTest::TearDown();
        Application::destroyInstance();
        shellCall.reset();
    }

    // Optional, so that the call can open and close at chosen points instead of with the fixture's
    // own lifetime.
    std::optional<Application::ShellCall> shellCall;
};

TEST_F(PlatformBindingTest, DeviceServicesConvertTheirArguments)
{
    EXPECT_EQ(printed("qf.Device.vibrate(0.5); qf.Device.vibrate(5);"),
              "Device: vibrate for 0.50 s (this device has no vibration motor)\n"
              "Device: vibrate for 5.00 s (this device has no vibration motor)\n");
    EXPECT_TRUE(contains(printed("qf.Device.vibrate('0.5');"), "js_qf_Device_vibrate : Error processing arguments\n"));
    EXPECT_TRUE(contains(printed("qf.Device.vibrate();"), "wrong number of arguments: 0, was expecting 1\n"));
    EXPECT_TRUE(contains(printed("qf.Device.setAccelerometerInterval(true);"),
                         "js_qf_Device_setAccelerometerInterval : Error processing arguments\n"));
    EXPECT_TRUE(contains(printed("qf.Device.getDPI(1);"), "wrong number of arguments: 1, was expecting 0\n"));
    EXPECT_EQ(json("qf.Device.getDPI() > 0"), "true");
    QFAccelerometerDispatcher* accelerometer = QFAccelerometerDispatcher::sharedAccelerometerDispatcher();
    // Flags follow script truthiness: any non-empty text, even 'no', counts as true, and 0 as
    // false. Numeric arguments are stricter, as '0.5' and true were refused above.
    eval("qf.Device.setAccelerometerEnabled('on');");
    EXPECT_TRUE(accelerometer->isAccelerometerEnabled());
    eval("qf.Device.setAccelerometerEnabled(0); qf.Device.setKeepScreenOn('no'); qf.Device.setKeepScreenOn(0);");
    EXPECT_FALSE(accelerometer->isAccelerometerEnabled());
    EXPECT_EQ(json("new qf.Device() instanceof qf.Device"), "true");
    // An application made with new in script has no native object behind it, so its methods are
    // refused.
    EXPECT_TRUE(contains(printed("qf.Application.prototype.getVersion.call(new qf.Application());"),
                         "js_qf_Application_getVersion : Invalid Native Object\n"));
}

TEST_F(PlatformBindingTest, TheApplicationIsOneObjectOfTheBaseClass)
{
    eval("var app = qf.Application.getInstance();");
    EXPECT_EQ(json("[app === qf.Application.getInstance(), app.constructor === qf.Application,"
                   " typeof app.getVersion(), [4, 5].indexOf(app.getTargetPlatform()) >= 0,"
                   " typeof app.getCurrentLanguage(), app.openURL('no url')]"),
              "[true,true,\"string\",true,\"number\",false]");
    EXPECT_TRUE(contains(printed("qf.Application.getInstance(1);"), "wrong number of arguments: 1, was expecting 0\n"));
}

TEST_F(PlatformBindingTest, AnApplicationObjectOutlivingItsApplicationNoLongerReachesIt)
{
    eval("var app = qf.Application.getInstance(); qf.Application.destroyInstance();");
    // The shared pointer is cleared at once, even though the open shell call delays the deletion.
    EXPECT_EQ(Application::getInstance(), nullptr);
    EXPECT_EQ(json("qf.Application.getInstance()"), "null");
    for (const char* call : {"getVersion()", "getTargetPlatform()", "openURL('https://example.org')"}) {
        std::string answer;
        // The script variable still holds the old object, so each call must fail on its receiver
        // and answer undefined.
        const std::string text = output([&] { answer = json(std::string("app.") + call); });
        EXPECT_EQ(answer, "undefined") << call;
        EXPECT_TRUE(contains(text, " : Invalid Native Object\n")) << call << ":\n" << text;
    }
    // A second destruction finds nothing to destroy.
    EXPECT_EQ(printed("qf.Application.destroyInstance();"), "");
}

} // namespace
} // namespace qf::test
