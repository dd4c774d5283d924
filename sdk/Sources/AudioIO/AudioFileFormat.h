#pragma once
// AudioFileFormat: the formats the module writes, the encoder settings each asks for, and the format a file name's
// extension implies. Any thread.

#include <QString>

#include <optional>

namespace kvt {

struct EncoderSettings
{
    enum class Codec { aac, linearPCM };
    Codec codec = Codec::linearPCM;
    int sampleRate = 0;
    int channels = 0;
    std::optional<int> bitRate; // AAC at a fixed rate
    std::optional<int> quality; // AAC at the encoder's own rate for this quality, 0 to 127
    int bitDepth = 16; // linear PCM: signed integers
};

class AudioFileFormat
{
public:
    enum class Kind { aac, wav, pcm };

    static AudioFileFormat aac(int bitRate) { return {Kind::aac, bitRate}; }
    static AudioFileFormat wav() { return {Kind::wav, 0}; }
    // Uncompressed linear PCM in a container other than WAV (CAF or AIFF).
    static AudioFileFormat pcm() { return {Kind::pcm, 0}; }

    // "wav", "wave" → wav; "m4a", "mp4", "aac" → AAC at 128000 bits a second; "caf", "aif", "aiff" → pcm. Any case.
    static std::optional<AudioFileFormat> inferred(const QString& pathExtension);

    Kind kind() const { return kind_; }
    int bitRate() const { return bitRate_; }
    EncoderSettings settings(int sampleRate, int channels) const;
    // What to try when the encoder refuses `settings`; nothing for the uncompressed formats.
    std::optional<EncoderSettings> fallbackSettings(int sampleRate, int channels) const;

    bool operator==(const AudioFileFormat&) const = default;

private:
    AudioFileFormat(Kind kind, int bitRate) : kind_(kind), bitRate_(bitRate) {}

    Kind kind_;
    int bitRate_;
};

} // namespace kvt
