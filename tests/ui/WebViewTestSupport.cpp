#include "ui/WebViewTestSupport.h"

#include "platform/ios/overlay/WebPageSandbox.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <cstdlib>

namespace qf::test {

bool ensureXDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        return true;
    }
    static const XServer server;
    if (server.display().empty()) {
        return false;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    return true;
}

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
