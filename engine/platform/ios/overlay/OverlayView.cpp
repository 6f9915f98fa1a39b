/*
 * Works out when a view starts or stops showing, from its own flag and its node's draw marks, and
 * calls onShownChanged only when the combined result flips.
 */
#include "platform/ios/overlay/OverlayView.h"

#include "platform/ios/overlay/OverlayRegistry.h"

namespace qf {
namespace overlay {

OverlayView::~OverlayView()
{
    OverlayRegistry::getInstance().remove(this);
}

void OverlayView::setVisible(bool visible)
{
    if (_visible == visible) {
        return;
    }
    const bool wasShown = isShown();
    _visible = visible;
    // A hidden view keeps no focus.
    if (!visible && OverlayRegistry::getInstance().getFocus() == this) {
        OverlayRegistry::getInstance().setFocus(nullptr);
    }
    if (isShown() != wasShown) {
        onShownChanged(!wasShown);
    }
}

void OverlayView::markDrawn()
{
    _drawnBeforePass = OverlayRegistry::getInstance().passCount();
}

void OverlayView::settleDrawn(uint64_t pass)
{
    const bool wasShown = isShown();
    // A mark made at count 7 matches pass 7 and fails at pass 8 unless the node draws again.
    _drawnAtLastPass = _drawnBeforePass == pass;
    if (isShown() != wasShown) {
        onShownChanged(!wasShown);
    }
}

bool OverlayView::contains(const Vec2& windowPoint) const
{
    return windowPoint.x >= _frame.origin.x && windowPoint.y >= _frame.origin.y
           && windowPoint.x < _frame.origin.x + _frame.size.width && windowPoint.y < _frame.origin.y + _frame.size.height;
}

} // namespace overlay
} // namespace qf
