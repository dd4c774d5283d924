#pragma once
// The default microphone through PulseAudio (or PipeWire's server for it): a record stream of 16 kHz mono float
// that the server converts to, in 20 ms fragments so that the first samples come soon. The device is the default
// source's index; a default source that monitors a sink is no microphone and is never recorded. Server and source
// events report a change. Main thread; samples arrive on PulseAudio's thread.

#include "Platform/Microphone.h"

#include <memory>

struct pa_stream;

namespace zindle {

class PulseConnection;

class PulseMicrophone final : public Microphone
{
public:
    // Without a connection, there is no input.
    explicit PulseMicrophone(std::shared_ptr<PulseConnection> connection);
    ~PulseMicrophone() override;

    MicrophoneFormat currentFormat() const override;
    MicrophoneFormat start(Deliver deliver) override;
    void stop() override;
    bool isRecording() const override;
    bool hasInput() const override;
    QString unavailableReason() const override;

private:
    struct Stream;

    std::shared_ptr<PulseConnection> connection_;
    std::unique_ptr<Stream> stream_;
};

} // namespace zindle
