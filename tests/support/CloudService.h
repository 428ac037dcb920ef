#pragma once
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace kvtt::test {

// The provisioning service of the tests (tests/support/cloud_service.py), a real HTTP server on
// 127.0.0.1 in a process of its own for the length of a test. `config` is its behaviour (see the
// script); setConfig changes it for the following requests.
class CloudService {
public:
    explicit CloudService(const nlohmann::json& config = nlohmann::json::object());

    // "http://127.0.0.1:PORT"; empty when the service did not come up.
    const std::string& url() const { return url_; }
    void setConfig(const nlohmann::json& config);
    // The requests received so far, oldest first: method, path, query, values, headers.
    std::vector<nlohmann::json> requests() const;

private:
    ScratchDir dir_;
    std::unique_ptr<SimProcess> process_;
    std::string url_;
};

} // namespace kvtt::test
