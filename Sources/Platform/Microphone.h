#pragma once
// The default microphone. A recording delivers interleaved 32-bit float samples, in the format reported by start(),
// to a callback on the audio thread, which must copy them and return quickly. Microphone access counts as granted
// when the sound server has an input. start() and stop() on the main thread.

#include "Support/Async/Failure.h"

#include <QObject>
#include <QString>

#include <functional>
#include <span>

namespace zindle {

class MicrophoneFailure : public Failure
{
public:
    using Failure::Failure;
};

struct MicrophoneFormat
{
    double sampleRate = 16000;
    quint32 channels = 1;
    quint32 device = 0; // the input's id on the sound server, 0 when unknown
    bool operator==(const MicrophoneFormat&) const = default;
};

class Microphone : public QObject
{
    Q_OBJECT
public:
    using Deliver = std::function<void(std::span<const float> interleaved)>;

    // What a recording started now would deliver: the sample rate and channels, and which input; a sample rate of 0
    // when there is no input.
    virtual MicrophoneFormat currentFormat() const = 0;
    // Opens the default input and starts delivering in the format of currentFormat(). Throws MicrophoneFailure when
    // there is none or it fails.
    virtual MicrophoneFormat start(Deliver deliver) = 0;
    // Stops delivering; when it returns, the callback is not running and will not be called again.
    virtual void stop() = 0;
    // Started and still delivering: false once the input in use has gone away or failed.
    virtual bool isRecording() const = 0;

    virtual bool hasInput() const = 0;
    // Why there is no input, in one sentence for the user; empty when there is one.
    virtual QString unavailableReason() const = 0;

Q_SIGNALS:
    // The default input changed, or the one in use went away.
    void configurationChanged();
};

} // namespace zindle
