/*
 * Checks the application object from construction to deletion, along with the facts it reports
 * about its surroundings: language, version, device type, and whether a URL could be opened.
 * Constructing a small concrete application makes it the shared instance, and later calls read
 * process-wide state such as environment variables, the bundle path and the window. The tests
 * therefore set that state first and undo it afterwards, the environment through a scoped helper
 * and the rest through fixtures. Deletion is tested directly, inside nested shell calls, and from
 * a script that is running in the application's own launch.
 */
#include "ShellFixture.h"
#include "platform/ios/ClassRuntime.h"
#include "platform/ios/Device.h"
#include "platform/ios/JSB_PlatformIOS.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using qf::Application;
using LanguageType = qf::ApplicationProtocol::LanguageType;
using TargetPlatform = qf::ApplicationProtocol::TargetPlatform;

// The smallest concrete application object; it reports its own deletion.
class ProbeApplication : public Application {
public:
    // The caller keeps ownership of the counter, which must outlive this object because the
    // destructor writes to it. Null means nobody is counting.
    explicit ProbeApplication(int* deletions = nullptr, bool launches = true)
        : _deletions(deletions), _launches(launches)
    {
    }
    ~ProbeApplication() override
    {
        if (_deletions) {
            ++*_deletions;
        }
    }

    // run() depends on this answer: with false it still returns 0 but leaves the frame driver
    // stopped.
    bool applicationDidFinishLaunching() override { return _launches; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

    // Read through a raw pointer after destroyInstance() to show that the object's memory is still
    // valid.
    int marker = 42;

private:
    int* _deletions;
    bool _launches;
};

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    // Goes backwards because one name may have been saved several times. If LC_ALL was set three
    // times, the last entry undone is the first one saved, which holds the value from before the
    // test; going forwards would leave an intermediate value behind.
    ~ScopedEnvironment()
    {
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

    // A null value removes the variable, which is a different state from setting it to an empty
    // string.
    void set(const std::string& name, const char* value)
    {
        const char* previous = std::getenv(name.c_str());
        // The old value is copied before the change because setenv may invalidate the pointer
        // getenv returned. nullopt records that the variable did not exist, so the destructor
        // unsets it instead of leaving it empty.
        _saved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        if (value) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
    }

private:
    // One entry for each set() call, in call order, with repeated names kept; the destructor
    // relies on that order.
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

class ApplicationTest : public qf::test::BundleTest {
protected:
    // Applications on a test's stack are gone by now, so destroyInstance() matters for one left on
    // the heap. The director caller is dropped too, so that a main loop started by one test is not
    // seen running by the next.
    void TearDown() override
    {
        Application::destroyInstance();
        qf::QFDirectorCaller::destroy();
        BundleTest::TearDown();
    }
};

TEST_F(ApplicationTest, TheSharedInstanceIsTheLiveApplicationObject)
{
    EXPECT_EQ(Application::getInstance(), nullptr);
    int deletions = 0;
    {
        ProbeApplication application(&deletions);
        EXPECT_EQ(Application::getInstance(), &application);
    }
    EXPECT_EQ(Application::getInstance(), nullptr);

    // The pointer is not kept: the constructor has registered the object as the shared instance,
    // and destroyInstance() deletes it from there.
    new ProbeApplication(&deletions);
    Application::destroyInstance();
    EXPECT_EQ(Application::getInstance(), nullptr);
    Application::destroyInstance();
    // One deletion came from leaving the scope and one from the first destroyInstance(). The
    // second call found no instance and added nothing.
    EXPECT_EQ(deletions, 2);
}

// The instance pointer is cleared at once, but the deletion waits until the last nested ShellCall
// ends, so code further up the call stack can go on using the object.
TEST_F(ApplicationTest, DestroyingInsideAShellCallWaitsForTheOutermostCallToEnd)
{
    int deletions = 0;
    auto* application = new ProbeApplication(&deletions);
    {
        const Application::ShellCall outer;
        {
            const Application::ShellCall inner;
            Application::destroyInstance();
            EXPECT_EQ(Application::getInstance(), nullptr);
            EXPECT_EQ(application->marker, 42); // still alive for the running call
            // A repeated request while a deletion is pending must not delete twice, hence the
            // final count of 1.
            Application::destroyInstance();
        }
        // The inner call has ended here, but the outer one still holds the object.
        EXPECT_EQ(deletions, 0);
        EXPECT_EQ(application->marker, 42);
    }
    EXPECT_EQ(deletions, 1);
}

// A class method scripts reach by name through the class bridge, as the game's scripts reach
// the application object's destroyInstance.
class ScriptDestroysApplicationTest : public qf::test::ShellTest {
protected:
    void SetUp() override
    {
        qf::RuntimeClass* runtimeClass = qf::ClassRuntime::getInstance()->registerClass("TestApplicationKiller");
        runtimeClass->addClassMethod("destroyApplication", qf::MethodSignature{{}, qf::RuntimeType::Void},
                                     [](const std::vector<qf::RuntimeValue>&) {
                                         Application::destroyInstance();
                                         return qf::RuntimeValue();
                                     });
    }

    void TearDown() override
    {
        ShellTest::TearDown();
        // The class registry outlives the test, so the class would otherwise stay reachable by
        // name in later tests.
        qf::ClassRuntime::getInstance()->removeClass("TestApplicationKiller");
    }
};

TEST_F(ScriptDestroysApplicationTest, MainScriptDestroyingTheApplicationDoesNotPullItFromUnderTheLaunch)
{
    // The script runs inside the application object's own launch, on its script engine.
    launch({
        {"main.js", "new JavaScriptObjCBridge().callStaticMethod('TestApplicationKiller', 'destroyApplication');"
                    "log('after destroy');"},
    });
    // This line is logged after the destroying call, so its presence shows that the script engine
    // survived to finish the script.
    EXPECT_NE(launchOutput.find("after destroy"), std::string::npos) << launchOutput;
    EXPECT_EQ(Application::getInstance(), nullptr);
    // Terminating afterwards finds nothing left to delete.
    qf::test::capturedOutput([&] { post(qf::LifecycleEvent::WILL_TERMINATE); });
    EXPECT_EQ(Application::getInstance(), nullptr);
}

// A locale string placed in LC_ALL, with the language code and the enum value expected from it.
struct LanguageCase {
    const char* locale;
    const char* code;
    LanguageType type;
};

TEST_F(ApplicationTest, LanguageComesFromTheUsersLocale)
{
    // The code is the part before '_', '.' or '@' in lower case, so "KO_kr" gives "ko". It is
    // reported even where the type falls back to ENGLISH, as for "sv" and "fil". "zhx" shows that
    // the whole code is compared, not its first two letters. "C", "POSIX" and an empty locale
    // count as English.
    const LanguageCase cases[] = {
        {"zh_CN.UTF-8", "zh", LanguageType::CHINESE},
        {"zh_Hans_CN", "zh", LanguageType::CHINESE},
        {"pt_BR", "pt", LanguageType::PORTUGUESE},
        {"en_GB.UTF-8", "en", LanguageType::ENGLISH},
        {"sv_SE.UTF-8", "sv", LanguageType::ENGLISH},
        {"nb_NO.UTF-8", "nb", LanguageType::NORWEGIAN},
        {"bg_BG", "bg", LanguageType::BULGARIAN},
        {"de_DE@euro", "de", LanguageType::GERMAN},
        {"ja", "ja", LanguageType::JAPANESE},
        {"KO_kr", "ko", LanguageType::KOREAN},
        {"fil_PH.UTF-8", "fil", LanguageType::ENGLISH},
        {"zhx", "zhx", LanguageType::ENGLISH},
        {"C", "en", LanguageType::ENGLISH},
        {"C.UTF-8", "en", LanguageType::ENGLISH},
        {"POSIX", "en", LanguageType::ENGLISH},
        {"", "en", LanguageType::ENGLISH},
    };
    ProbeApplication application;
    for (const LanguageCase& c : cases) {
        // Created inside the loop so that each case is undone before the next begins.
        ScopedEnvironment environment;
        environment.set("LC_ALL", c.locale);
        // The other two variables are cleared so that the locale of the machine running the tests
        // cannot influence a case.
        environment.set("LC_MESSAGES", nullptr);
        environment.set("LANG", nullptr);
        EXPECT_STREQ(application.getCurrentLanguageCode(), c.code) << c.locale;
        EXPECT_EQ(application.getCurrentLanguage(), c.type) << c.locale;
    }
}

// The order is LC_ALL, then LC_MESSAGES, then LANG. One application object gives all the answers,
// so the environment must be read anew on each call rather than cached at construction.
TEST_F(ApplicationTest, TheFirstSetLocaleVariableDecides)
{
    ProbeApplication application;
    ScopedEnvironment environment;
    environment.set("LC_ALL", nullptr);
    environment.set("LC_MESSAGES", "fr_FR.UTF-8");
    environment.set("LANG", "it_IT.UTF-8");
    EXPECT_EQ(application.getCurrentLanguage(), LanguageType::FRENCH);
    environment.set("LC_ALL", "ru_RU.UTF-8");
    EXPECT_EQ(application.getCurrentLanguage(), LanguageType::RUSSIAN);
    environment.set("LC_ALL", nullptr);
    environment.set("LC_MESSAGES", nullptr);
    EXPECT_EQ(application.getCurrentLanguage(), LanguageType::ITALIAN);
    environment.set("LANG", nullptr);
    EXPECT_STREQ(application.getCurrentLanguageCode(), "en");
}

TEST_F(ApplicationTest, TheLanguageCodeBufferHoldsCodesOfAnyLength)
{
    ProbeApplication application;
    ScopedEnvironment environment;
    environment.set("LC_ALL", "de_DE");
    const char* first = application.getCurrentLanguageCode();
    environment.set("LC_ALL", "es_ES");
    const char* second = application.getCurrentLanguageCode();
    // A caller that needs a code beyond the next call has to copy it: first was filled with "de"
    // and now reads "es".
    EXPECT_EQ(first, second); // one buffer, overwritten by every call
    EXPECT_STREQ(first, "es");

    const std::string longCode(300, 'q');
    environment.set("LC_ALL", (longCode + "_QQ.UTF-8").c_str());
    // Compares text, not pointers, because one side is a std::string. All 300 characters must come
    // back, without truncation.
    EXPECT_EQ(application.getCurrentLanguageCode(), longCode);
    EXPECT_EQ(application.getCurrentLanguage(), LanguageType::ENGLISH);
    // A pointer handed out before stays readable.
    EXPECT_NE(std::string(first).size(), 0u);
}

TEST_F(ApplicationTest, VersionAndChannelComeFromTheBundleInformation)
{
    ProbeApplication application;
    useBundle({{"Info.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                              "<key>CFBundleShortVersionString</key><string>2.5.1</string>"
                              "<key>ASC_ChannelID</key><string>store-7</string></dict></plist>"}});
    EXPECT_EQ(application.getVersion(), "2.5.1");
    EXPECT_EQ(qf::JSB_PlatformIOS::getChannelID(), "store-7");

    // Registration makes the same getter callable by class name and selector, and the result then
    // arrives wrapped in a runtime object.
    qf::JSB_PlatformIOS::registerClass();
    const qf::RuntimeClass* runtimeClass = qf::ClassRuntime::getInstance()->lookUpClass("JSB_PlatformIOS");
    ASSERT_NE(runtimeClass, nullptr);
    const qf::ClassMethod* method = runtimeClass->classMethod("getChannelID");
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->invoke({}).toObject().text(), "store-7");
}

// Covers a value of the wrong type, an absent key, a bundle without Info.plist and a file that
// cannot be parsed. The integer 3 is not turned into "3".
TEST_F(ApplicationTest, MissingBundleInformationGivesEmptyStrings)
{
    ProbeApplication application;
    useBundle({{"Info.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                              "<key>CFBundleShortVersionString</key><integer>3</integer></dict></plist>"}});
    EXPECT_EQ(application.getVersion(), "");
    EXPECT_EQ(qf::JSB_PlatformIOS::getChannelID(), "");

    qf::test::TempDir empty;
    qf::MainBundle::setBundlePath(empty.path());
    EXPECT_EQ(application.getVersion(), "");
    empty.write("Info.plist", "not a property list");
    EXPECT_EQ(application.getVersion(), "");
}

TEST_F(ApplicationTest, PlatformFollowsTheScreensShapeAndDensityItsScale)
{
    ProbeApplication application;
    EXPECT_EQ(application.getTargetPlatform(), TargetPlatform::IPHONE); // no window at all
    // The ratio of long to short side decides, whichever way the screen is turned: 1024x768 is
    // 1.33 and 1194x834 is 1.43, both tablets, while 960x640 is 1.5 and counts as a phone.
    const struct {
        qf::Size screen;
        TargetPlatform platform;
    } cases[] = {
        {qf::Size(960, 640), TargetPlatform::IPHONE},  {qf::Size(640, 1136), TargetPlatform::IPHONE},
        {qf::Size(1024, 768), TargetPlatform::IPAD},   {qf::Size(768, 1024), TargetPlatform::IPAD},
        {qf::Size(1194, 834), TargetPlatform::IPAD},   {qf::Size(1280, 720), TargetPlatform::IPHONE},
    };
    for (const auto& c : cases) {
        useHeadlessWindow(c.screen);
        EXPECT_EQ(application.getTargetPlatform(), c.platform) << c.screen.width << "x" << c.screen.height;
    }

    // Computed once per process: a phone at scale 2 has 326 dots per inch from then on.
    useHeadlessWindow(qf::Size(480, 320), 2.0f);
    // The phone window has to be in place before the first getDPI() call of the process, since
    // that call fixes the number.
    EXPECT_EQ(qf::Device::getDPI(), 326);
    useHeadlessWindow(qf::Size(1024, 768), 1.0f);
    EXPECT_EQ(qf::Device::getDPI(), 326);
}

// run() returns 0 in both cases, so only the state of the driver tells a refused launch from a
// successful one.
TEST_F(ApplicationTest, RunStartsTheFrameDriverOnlyAfterASuccessfulLaunch)
{
    {
        ProbeApplication failing(nullptr, false);
        EXPECT_EQ(failing.run(), 0);
        EXPECT_FALSE(qf::QFDirectorCaller::sharedDirectorCaller()->isMainLoopRunning());
    }
    ProbeApplication application;
    EXPECT_EQ(application.run(), 0);
    EXPECT_TRUE(qf::QFDirectorCaller::sharedDirectorCaller()->isMainLoopRunning());

    application.setAnimationInterval(1.0f / 30.0f);
    // The interval is counted in sixtieths of a second: 1/30 divided by 1/60 is 2.
    EXPECT_EQ(qf::QFDirectorCaller::sharedDirectorCaller()->getInterval(), 2);
}

TEST_F(ApplicationTest, OpenURLRefusesWhatIsNotAURL)
{
    ProbeApplication application;
    ScopedEnvironment environment;
    environment.set("DISPLAY", ":99");
    // No opener can be found on this path, so the test cannot start a browser on the machine
    // running it.
    environment.set("PATH", "/nonexistent");
    // In order: empty, no scheme, an empty scheme, a scheme starting with a digit, nothing after
    // the colon, a space, a leading hyphen, a control character, and bytes outside ASCII.
    for (const char* url : {"", "example.com", ":nothing", "1http://x", "http:", "http://a b", "-x:y",
                            "http://x/\n", "http://ex\xC3\xA4mple.com"}) {
        EXPECT_FALSE(application.openURL(url)) << url;
    }
    // A URL, but nothing to open it with.
    EXPECT_FALSE(application.openURL("https://example.com/"));
}

TEST_F(ApplicationTest, OpenURLNeedsADisplay)
{
    ProbeApplication application;
    ScopedEnvironment environment;
    environment.set("DISPLAY", nullptr);
    environment.set("WAYLAND_DISPLAY", nullptr);
    EXPECT_FALSE(application.openURL("https://example.com/"));
}

// Polls up to 500 times, 20 ms apart, so it gives up after about 10 seconds and returns an empty
// string, which fails the caller's comparison.
std::string readWhenWritten(const std::string& path)
{
    // The opener runs detached: wait for it to write its file (bounded).
    for (int attempt = 0; attempt < 500; ++attempt) {
        std::ifstream file(path);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The opener's printf writes the newline last, so its presence means the record is
        // complete and not caught halfway.
        if (!text.empty() && text.back() == '\n') {
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

TEST_F(ApplicationTest, OpenURLHandsTheURLToTheOpenerAsOneArgumentWithoutAShell)
{
    qf::test::TempDir tools;
    const std::string record = tools.path() + "record.txt";
    const std::string opener = tools.write("xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" + record + "'\n");
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);

    ProbeApplication application;
    ScopedEnvironment environment;
    environment.set("DISPLAY", ":99");
    // With only this directory on the path, the recording script is found instead of an installed
    // xdg-open.
    environment.set("PATH", tools.path().c_str());
    // A shell would act on the '&', '$(...)', ';', quotes and '|' here. The record must show a
    // count of 1 and the URL unchanged.
    const std::string url = "https://example.com/a?b=1&c=$(touch${IFS}pwned);d='e'|f";
    EXPECT_TRUE(application.openURL(url));
    EXPECT_EQ(readWhenWritten(record), "1|" + url + "\n");
    struct stat ignored;
    EXPECT_NE(stat((tools.path() + "pwned").c_str(), &ignored), 0);
}

} // namespace
