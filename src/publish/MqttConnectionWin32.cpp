// This build for Windows has no MQTT client library: kvtt publish runs on Linux.
#include "publish/MqttConnection.h"

#include "publish/PublishTexts.h"

namespace kvtt {

std::unique_ptr<MqttLibrary> MqttLibrary::load(Language language, std::string& problem)
{
    problem = PublishText::NotInThisBuild.text(language);
    return nullptr;
}

} // namespace kvtt
