/*
 * Hands out one folder, a function-local static made on the first call, and passes on the
 * sandbox's own answer.
 */
#include "ui/WebViewTestSupport.h"

#include "platform/ios/overlay/WebPageSandbox.h"
#include "support/TempDir.h"

namespace qf::test {

const std::string& processFolder()
{
    static const TempDir folder;
    return folder.path();
}

std::string whyWebPagesCannotShow()
{
    return overlay::WebPageSandbox::whyItCannotStart();
}

} // namespace qf::test
