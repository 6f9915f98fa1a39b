#include "DownloadTestSupport.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace qf::test {

namespace {

const std::string kServersDir = QF_NETWORK_SERVERS_DIR;

size_t appendTo(char* bytes, size_t size, size_t count, void* text)
{
    static_cast<std::string*>(text)->append(bytes, size * count);
    return size * count;
}

// A plain GET through libcurl, outside the engine.
std::string fetch(const std::string& url)
{
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return body;
}

bool runPython(std::vector<std::string> words)
{
    words.insert(words.begin(), "/usr/bin/python3");
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

DownloadServer::DownloadServer(const std::vector<std::string>& extraArguments)
{
    std::vector<std::string> arguments = {"--root", _files.path()};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    _server = std::make_unique<TestServer>("download_server.py", arguments);
}

std::string DownloadServer::url(const std::string& route, const std::string& relativePath, const std::string& scheme) const
{
    return _server->url(scheme, "/" + route + "/" + relativePath);
}

std::vector<std::string> DownloadServer::requestLog() const
{
    std::vector<std::string> lines;
    std::istringstream text(fetch(_server->url("http", "/log")));
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("/log ", 0) != 0 && line.rfind("/stats ", 0) != 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

int DownloadServer::mostActiveRequests() const
{
    const std::string text = fetch(_server->url("http", "/stats"));
    return text.rfind("max_active ", 0) == 0 ? std::atoi(text.c_str() + 11) : -1;
}

void DownloadRecord::attach(network::Downloader& downloader)
{
    downloader.onDataTaskSuccess = [this](const network::DownloadTask& task, std::vector<unsigned char>& data) {
        dataSuccesses.emplace_back(task.identifier, std::string(data.begin(), data.end()));
    };
    downloader.setOnFileTaskSuccess([this](const network::DownloadTask& task) { fileSuccesses.push_back(task.identifier); });
    downloader.setOnTaskProgress([this](const network::DownloadTask& task, int64_t received, int64_t total,
                                        int64_t expected) {
        progress.push_back({task.identifier, received, total, expected});
    });
    downloader.setOnTaskError([this](const network::DownloadTask& task, int code, int internal, const std::string& text) {
        errors.push_back({task.identifier, code, internal, text});
    });
}

bool waitForEnds(const DownloadRecord& record, size_t count, double timeoutSeconds)
{
    return pumpUntil([&record, count] { return record.ended() >= count; }, timeoutSeconds);
}

std::string patternedBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string md5Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string text;
    char hex[3];
    for (unsigned int index = 0; index < length; ++index) {
        std::snprintf(hex, sizeof(hex), "%02x", digest[index]);
        text += hex;
    }
    return text;
}

bool fileExists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

bool makeZip(const std::string& path, const std::vector<std::string>& entries, bool corrupt)
{
    std::vector<std::string> words = {kServersDir + "/make_zip.py", path};
    words.insert(words.end(), entries.begin(), entries.end());
    if (corrupt) {
        words.emplace_back("--corrupt");
    }
    return runPython(words);
}

} // namespace qf::test
