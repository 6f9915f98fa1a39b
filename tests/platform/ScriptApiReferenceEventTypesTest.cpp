// The script API reference says what a DragonBones display hears: every event type the runtime
// sends is named, quoted as script writes it, where the display's class is described.

#include "platform/ScriptApiReference.h"

#include "dragonBones/runtime/events/EventObject.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ScriptApiReferenceEventTypesTest, TheArmatureDisplayNamesEveryEventTypeTheRuntimeSends)
{
    const qf::test::ReferenceFile file = qf::test::loadReference("dragonBones");
    const auto section = file.sections.find("dragonBones.QFArmatureDisplay");
    ASSERT_NE(section, file.sections.end());
    for (const char* type : dragonBones::EventObject::TYPES) {
        EXPECT_NE(section->second.find("'" + std::string(type) + "'"), std::string::npos) << type;
    }
}

} // namespace
