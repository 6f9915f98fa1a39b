/*
 * Builds an update event and answers its progress questions by asking the manager at the time of
 * the call, so one event can give different figures later. The constructor's retain is paired with
 * the destructor's release. Each forwarding getter has its own null check and falls back to 0 or
 * false, and the two fraction getters build on that.
 */
#include "assets-update/EventAssetsManagerEx.h"

#include "assets-update/AssetsManagerEx.h"

namespace qf {
namespace extension {

EventAssetsManagerEx::EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, EventCode code,
                                           const std::string& assetId, const std::string& message, int curleCode,
                                           int curlmCode)
    : EventCustom(eventName)
    , _code(code)
    , _manager(manager)
    , _message(message)
    , _assetId(assetId)
    , _curleCode(curleCode)
    , _curlmCode(curlmCode)
{
    // A script may keep an event longer than anyone keeps its manager.
    if (_manager) {
        _manager->retain();
    }
}

EventAssetsManagerEx::~EventAssetsManagerEx()
{
    if (_manager) {
        _manager->release();
    }
}

float EventAssetsManagerEx::getPercent() const
{
    const double total = getTotalBytes();
    // With no manager or nothing counted the answer is 0 instead of 0 / 0; 50 of 200 bytes gives
    // 0.25.
    return total == 0.0 ? 0.0f : static_cast<float>(getDownloadedBytes() / total);
}

float EventAssetsManagerEx::getPercentByFile() const
{
    const int total = getTotalFiles();
    // Cast before dividing: whole-number division would turn 3 of 4 files into 0.
    return total == 0 ? 0.0f : static_cast<float>(getDownloadedFiles()) / static_cast<float>(total);
}

double EventAssetsManagerEx::getDownloadedBytes() const
{
    return _manager ? _manager->getDownloadedBytes() : 0.0;
}

double EventAssetsManagerEx::getTotalBytes() const
{
    return _manager ? _manager->getTotalBytes() : 0.0;
}

int EventAssetsManagerEx::getDownloadedFiles() const
{
    return _manager ? _manager->getDownloadedFiles() : 0;
}

int EventAssetsManagerEx::getTotalFiles() const
{
    return _manager ? _manager->getTotalFiles() : 0;
}

bool EventAssetsManagerEx::isResuming() const
{
    return _manager && _manager->isResuming();
}

} // namespace extension
} // namespace qf
