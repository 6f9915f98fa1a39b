#pragma once

#include "core/DiskFileUtils.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace qf::test {

// A file service that holds the thread reading one chosen file, right after it read it, until the
// test lets it go, and counts the reads of every file: a test can change the file between a
// background read and its use. Installed with DiskFileUtils::install<HeldReadFileUtils>().
class HeldReadFileUtils : public DiskFileUtils {
public:
    Data getDataFromFile(const std::string& filename) override
    {
        Data data = FileUtils::getDataFromFile(filename);
        std::unique_lock<std::mutex> lock(_mutex);
        ++_reads[filename];
        if (filename == _heldPath) {
            _heldPath.clear();
            _holding = true;
            _changed.notify_all();
            _changed.wait(lock, [this] { return !_holding; });
        }
        return data;
    }

    // The next read of path (a full path) is held.
    void holdAfterReading(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _heldPath = path;
    }

    // False when no thread read the held file within a generous bound.
    bool waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(20), [this] { return _holding; });
    }

    void letGo()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _holding = false;
        _changed.notify_all();
    }

    int reads(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _reads[path];
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::string _heldPath;
    bool _holding = false;
    std::map<std::string, int> _reads;
};

} // namespace qf::test
