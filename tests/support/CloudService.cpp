/*
 * Runs the test provisioning service as a separate Python process. The behaviour config is written
 * as JSON into a scratch directory that the script reads, and the script logs each request it gets
 * as one JSON line, which requests() parses back. The service's URL is taken from the process's
 * devicePath.
 */
#include "support/CloudService.h"

#include <filesystem>
#include <fstream>

namespace kvtt::test {
namespace {

// A KVTT_PYTHON build definition overrides the interpreter path.
std::string pythonPath()
{
#ifdef KVTT_PYTHON
    return KVTT_PYTHON;
#else
    return "/usr/bin/python3";
#endif
}

// Without KVTT_TEST_DATA, the relative path only resolves from the source tree's root.
std::string scriptPath()
{
#ifdef KVTT_TEST_DATA
    return std::string(KVTT_TEST_DATA) + "/support/cloud_service.py";
#else
    return "tests/support/cloud_service.py";
#endif
}

} // namespace

CloudService::CloudService(const nlohmann::json& config)
{
    // The config file is written before the process starts, so the script finds it on its first
    // read.
    setConfig(config);
    process_ = std::make_unique<SimProcess>(
        std::vector<std::string>{scriptPath(), "--config", dir_.file("config.json"), "--log", dir_.file("requests.log")},
        pythonPath());
    url_ = process_->devicePath();
}

void CloudService::setConfig(const nlohmann::json& config)
{
    // Replaced whole, so the service never reads a half-written file.
    const std::string target = dir_.file("config.json");
    writeWholeFile(target + ".new", config.dump());
    std::error_code ec; // std::filesystem replaces the old file on Windows too, std::rename does not
    // The error_code overload keeps a failed rename from throwing.
    std::filesystem::rename(target + ".new", target, ec);
}

std::vector<nlohmann::json> CloudService::requests() const
{
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_.file("requests.log"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(nlohmann::json::parse(line, nullptr, false));
    return out;
}

} // namespace kvtt::test
