// Building the session, the route it switches to as it goes, and the speed check it holds as its operation.

#include "AppStore/DictationSession.h"

#include "AppStore/HubLink.h"
#include "Cleanup/Cloud/EarlyCloudCleanup.h"
#include "Speech/Streaming/StreamingSpeech.h"

namespace zindle {

DictationSession::DictationSession(Services services, Settings settings)
    : services_(services), settings_(settings), earlyCleanup_(std::make_shared<EarlyCloudCleanup>())
{}

DictationSession::~DictationSession() = default;

void DictationSession::routeTo(ProcessingMode route)
{
    fields_.mode = route;
    if (hub_)
        hub_->refreshStrip();
}

void DictationSession::holdCheckSpeech(std::shared_ptr<StreamingSpeech> live)
{
    liveSpeech_ = std::move(live);
}

void DictationSession::releaseCheckSpeech(const std::shared_ptr<StreamingSpeech>& live)
{
    if (liveSpeech_ == live)
        liveSpeech_.reset();
}

} // namespace zindle
