// This build for Windows has no MQTT client library: kvtt publish runs on Linux.
#include "publish/MqttConnection.h"

namespace kvtt {

std::unique_ptr<MqttLibrary> MqttLibrary::load(std::string& problem)
{
    problem = "this build has no MQTT client library";
    return nullptr;
}

} // namespace kvtt
