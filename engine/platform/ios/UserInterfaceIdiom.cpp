/*
 * Tells pad from phone by the ratio of the main window's sides in points, worked out afresh at
 * each call.
 */
#include "platform/ios/UserInterfaceIdiom.h"

#include "platform/ios/PlatformWindow.h"

#include <algorithm>

namespace qf {

namespace {

// Pads are 4:3 to about 1.43:1; phones 3:2 and longer.
constexpr float kLongestPadAspect = 1.45f;

} // namespace

UserInterfaceIdiom currentUserInterfaceIdiom()
{
    const PlatformWindow* window = PlatformWindow::getMain();
    if (!window) {
        return UserInterfaceIdiom::Phone;
    }
    const Size size = window->getSizeInPoints();
    const float shorter = std::min(size.width, size.height);
    const float longer = std::max(size.width, size.height);
    if (!(shorter > 0.0f)) {
        return UserInterfaceIdiom::Phone;
    }
    // 1024 by 768 gives 1.33, a pad; 960 by 640 gives 1.5, a phone. Sorting the sides makes
    // orientation irrelevant.
    return longer / shorter < kLongestPadAspect ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone;
}

} // namespace qf
