/*
 * Keeps the last category and activation flag in two file-level variables; the setters overwrite
 * them and the getters read them back, each independent of the other.
 */
#include "platform/ios/AudioSession.h"

namespace qf {

namespace {

AudioSessionCategory s_category = AudioSessionCategory::SOLO_AMBIENT;
bool s_active = false;

} // namespace

namespace AudioSession {

bool setCategory(AudioSessionCategory category)
{
    s_category = category;
    return true;
}

AudioSessionCategory getCategory()
{
    return s_category;
}

bool setActive(bool active)
{
    s_active = active;
    return true;
}

bool isActive()
{
    return s_active;
}

} // namespace AudioSession

} // namespace qf
