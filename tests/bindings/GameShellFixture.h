#pragma once

// Bindings tests whose script runs as the game's does: inside a call of the shell, with an
// application object, over a running scene with the tracking script. The documents folder, published
// to script as "dir", holds a 2 × 2 "tile.png" and an assets manager's "project.manifest".

#include "bindings/TestApplication.h"
#include "bindings/TrackedOwnersFixture.h"

#include <fstream>
#include <optional>

namespace qf::test {

class GameShellTest : public TrackedOwnersTest {
protected:
    void SetUp() override
    {
        TrackedOwnersTest::SetUp();
        shellCall.emplace();
        new TestApplication();
        writePng("tile.png", 2, 2);
        std::ofstream(documents.path() + "project.manifest")
            << R"({"version": "1.0", "packageUrl": "http://127.0.0.1:9/", "assets": {}, "searchPaths": []})";
        publishDocumentsFolder();
    }

    void TearDown() override
    {
        TrackedOwnersTest::TearDown();
        Application::destroyInstance();
        shellCall.reset();
    }

    // Publishes the documents folder to the running script machine as "dir".
    void publishDocumentsFolder()
    {
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("dir", se::Value(documents.path()));
    }

    std::optional<Application::ShellCall> shellCall;
};

} // namespace qf::test
