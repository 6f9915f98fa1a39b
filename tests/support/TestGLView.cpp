/*
 * Stands in for a real view by writing the calls it gets to the record its creator passes in. The
 * view keeps only a pointer to that record and writes to it even while being destroyed.
 */
#include "support/TestGLView.h"

namespace qf::test {

TestGLView::TestGLView(const Size& designSize, TestGLViewRecord* record)
    : _record(record)
{
    _frameSize = designSize;
    _designResolutionSize = designSize;
    _viewPortRect = Rect(0, 0, designSize.width, designSize.height);
}

TestGLView::~TestGLView()
{
    _record->destroyed = true;
}

void TestGLView::setGeometry(const Size& frameSize, const Size& designSize, float scaleX, float scaleY,
                             const Rect& viewPort, int32_t resolutionPolicy)
{
    _frameSize = frameSize;
    _designResolutionSize = designSize;
    _scaleX = scaleX;
    _scaleY = scaleY;
    _viewPortRect = viewPort;
    _resolutionPolicy = resolutionPolicy;
}

void TestGLView::end()
{
    // Counted before release(), which may destroy this view.
    _record->endCalls++;
    release();
}

void TestGLView::swapBuffers()
{
    _record->swapBuffersCalls++;
}

void TestGLView::pollEvents()
{
    _record->pollEventsCalls++;
    // Calling an empty std::function would throw, so the hook is optional.
    if (_record->duringPollEvents) {
        _record->duringPollEvents();
    }
}

void TestGLView::setViewPortInPoints(float x, float y, float w, float h)
{
    // Keeps the rectangle as the caller gave it, then lets the base class apply it.
    _record->viewportsInPoints.push_back(Rect(x, y, w, h));
    GLView::setViewPortInPoints(x, y, w, h);
}

} // namespace qf::test
