/*
 * Checks how accelerometer readings reach a listener on the director's event dispatcher, which
 * records them in seen. A reading goes in either straight through the dispatcher's accelerometer()
 * or as a native event posted to the window and handled by pumpEvents; the tests of the switch and
 * the interval use the second way. The accelerometer dispatcher is a shared object, so what a test
 * changes on it has to be put back afterwards.
 */
#include "platform/PlatformFixture.h"

#include "core/events/Acceleration.h"
#include "core/events/EventListenerAcceleration.h"
#include "platform/ios/QFAccelerometerDispatcher.h"

namespace qf::test {
namespace {

struct SeenReading {
    double x;
    double y;
    double z;
    double timestamp;
};

class AccelerometerTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        attachView();
        // The lambda keeps this fixture's address, so the listener must be removed before the
        // fixture is gone; TearDown does that before it calls the base class.
        listener = EventListenerAcceleration::create([this](Acceleration* acceleration, Event*) {
            seen.push_back({acceleration->x, acceleration->y, acceleration->z, acceleration->timestamp});
        });
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
        accelerometer = QFAccelerometerDispatcher::sharedAccelerometerDispatcher();
    }

    void TearDown() override
    {
        accelerometer->setAccelerometerEnabled(false);
        // The test of the fiftieth of a second relies on this interval without setting it. With
        // 0.1 left over from another test, only the first of its readings, which span 0 to 0.06 s,
        // would be due.
        accelerometer->setAccelerometerInterval(0.02f);
        director->getEventDispatcher()->removeEventListener(listener);
        PlatformTest::TearDown();
    }

    void postReading(double x, double y, double z, double timestamp)
    {
        window->postNativeEvent(PlatformEvent::accelerometer(AccelerometerReading{x, y, z, timestamp}));
    }

    std::vector<double> seenTimestamps() const
    {
        std::vector<double> timestamps;
        for (const SeenReading& reading : seen) {
            timestamps.push_back(reading.timestamp);
        }
        return timestamps;
    }

    EventListenerAcceleration* listener = nullptr;
    QFAccelerometerDispatcher* accelerometer = nullptr;
    std::vector<SeenReading> seen;
};

struct RotationCase {
    InterfaceOrientation orientation;
    double x;
    double y;
};

TEST_F(AccelerometerTest, ReadingsTurnWithTheInterfaceOrientation)
{
    // The raw reading is x 0.25, y 0.5, z −1 at 7 s.
    const RotationCase cases[] = {
        {InterfaceOrientation::PORTRAIT, 0.25, 0.5},
        {InterfaceOrientation::PORTRAIT_UPSIDE_DOWN, -0.5, -0.25},
        {InterfaceOrientation::LANDSCAPE_RIGHT, -0.5, 0.25},
        {InterfaceOrientation::LANDSCAPE_LEFT, 0.5, -0.25},
        // Reported, then dispatched as it came.
        {InterfaceOrientation::UNKNOWN, 0.25, 0.5},
    };
    for (const RotationCase& row : cases) {
        window->setInterfaceOrientation(row.orientation);
        seen.clear();
        // Called directly, without enabling. Each row repeats the timestamp 7 and still expects
        // one reading, so the interval must not thin this path. In LANDSCAPE_LEFT, for example, x
        // becomes the raw y (0.5) and y the negated raw x (-0.25). These values are exact in
        // binary, so EXPECT_EQ is enough.
        accelerometer->accelerometer(AccelerometerReading{0.25, 0.5, -1.0, 7.0});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].x, row.x) << static_cast<int>(row.orientation);
        EXPECT_EQ(seen[0].y, row.y) << static_cast<int>(row.orientation);
        EXPECT_EQ(seen[0].z, -1.0);
        EXPECT_EQ(seen[0].timestamp, 7.0);
    }
}

TEST_F(AccelerometerTest, EnabledReadingsArriveEveryFiftiethOfASecond)
{
    accelerometer->setAccelerometerEnabled(true);
    EXPECT_TRUE(window->isAccelerometerEnabled());
    for (int i = 0; i <= 6; ++i) {
        // The readings are posted together, so their spacing can only come from the timestamps: 0,
        // 0.02, 0.04 and 0.06 pass and the odd multiples of 0.01 are dropped.
        postReading(0, -1, 0, 0.01 * i);
    }
    window->pumpEvents();
    EXPECT_EQ(seenTimestamps(), (std::vector<double>{0.01 * 0, 0.01 * 2, 0.01 * 4, 0.01 * 6}));
}

TEST_F(AccelerometerTest, TheIntervalAppliesToTheNextReadings)
{
    accelerometer->setAccelerometerEnabled(true);
    accelerometer->setAccelerometerInterval(0.1f);
    postReading(0, 0, 0, 1.0);
    postReading(0, 0, 0, 1.05);
    postReading(0, 0, 0, 1.1);
    window->pumpEvents();
    // 0.1f is slightly more than 0.1 as a double, while 1.1 - 1.0 is almost exactly 0.1. A strict
    // comparison of the two as doubles would drop the reading at 1.1, which has to arrive.
    EXPECT_EQ(seenTimestamps(), (std::vector<double>{1.0, 1.1}));
}

TEST_F(AccelerometerTest, DisablingStopsReadingsAndEnablingAgainReusesTheDispatcher)
{
    accelerometer->setAccelerometerEnabled(true);
    accelerometer->setAccelerometerEnabled(false);
    EXPECT_FALSE(window->isAccelerometerEnabled());
    postReading(0, 0, 0, 1.0);
    window->pumpEvents();
    EXPECT_TRUE(seen.empty());

    accelerometer->setAccelerometerEnabled(true);
    EXPECT_EQ(QFAccelerometerDispatcher::sharedAccelerometerDispatcher(), accelerometer);
    postReading(0.5, 0, 0, 2.0);
    window->pumpEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].x, 0.5);
}

TEST_F(AccelerometerTest, TheMachinesAccelerometerIsUsedWhenThereIsOne)
{
    window->setHasAccelerometer(true);
    accelerometer->setAccelerometerEnabled(true);
    EXPECT_TRUE(window->isNativeAccelerometerOn());
    accelerometer->setAccelerometerEnabled(false);
    EXPECT_FALSE(window->isNativeAccelerometerOn());
}

} // namespace
} // namespace qf::test
