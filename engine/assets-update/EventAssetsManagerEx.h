#pragma once

#include "core/events/EventCustom.h"

#include <cstdint>
#include <string>

namespace qf {
namespace extension {

class AssetsManagerEx;

// What an asset-update manager reports, dispatched under the manager's event name. The figures are
// read from the manager when asked, so they describe its current download pass; the event keeps its
// manager alive for that. Main thread only.
class EventAssetsManagerEx : public EventCustom {
public:
    enum class EventCode : int32_t {
        LOCAL_MANIFEST_MISSING = 0,
        MANIFEST_FETCH_ERROR = 1,
        MANIFEST_PARSE_ERROR = 2,
        NEWER_VERSION = 3,
        NO_NEWER_VERSION = 4,
        PROGRESS = 5,
        ASSET_DONE = 6,
        ASSET_ERROR = 7,
        UPDATE_DONE = 8,
        UPDATE_INCOMPLETE = 9,
        UNPACK_ERROR = 10,
    };

    // The manager is retained; it may be null (events made by script), then the figures are 0.
    EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, EventCode code,
                         const std::string& assetId = "", const std::string& message = "", int curleCode = 0,
                         int curlmCode = 0);
    ~EventAssetsManagerEx() override;

    EventCode getEventCode() const { return _code; }
    AssetsManagerEx* getAssetsManagerEx() const { return _manager; }
    const std::string& getMessage() const { return _message; }
    const std::string& getAssetId() const { return _assetId; }
    // The downloader's error code and internal error code, or 0.
    int getCURLECode() const { return _curleCode; }
    int getCURLMCode() const { return _curlmCode; }

    // Fractions from 0 to 1 (0 while nothing is counted), bytes and files of the manager's pass.
    float getPercent() const;
    float getPercentByFile() const;
    double getDownloadedBytes() const;
    double getTotalBytes() const;
    int getDownloadedFiles() const;
    int getTotalFiles() const;
    bool isResuming() const;

private:
    EventCode _code;
    AssetsManagerEx* _manager;
    std::string _message;
    std::string _assetId;
    int _curleCode;
    int _curlmCode;
};

} // namespace extension
} // namespace qf
