#include "network/HttpTransferTask.h"

#include "network/HttpResponse.h"

namespace qf {
namespace network {

void HttpTransferTask::complete(HttpAsynConnection& connection) const
{
    if (connection.failed()) {
        fail(connection.connError());
        return;
    }
    std::string header = "HTTP/1.1 " + std::to_string(connection.responseCode()) + " " + connection.statusString();
    for (const auto& field : connection.responseHeader()) {
        header += "\n" + field.first + ": " + field.second;
    }
    response->getResponseHeader()->assign(header.begin(), header.end());
    response->getResponseData()->swap(connection.responseData());
    response->setResponseCode(connection.responseCode());
    response->setSucceed(true);
}

void HttpTransferTask::fail(const std::string& reason) const
{
    response->setResponseCode(-1);
    response->setSucceed(false);
    response->setErrorBuffer(reason);
}

} // namespace network
} // namespace qf
