/*
 * Maps file extensions to output formats and formats to encoder settings. WAV and the other
 * uncompressed kind get identical settings, so the container has to be chosen elsewhere.
 */
#include "AudioIO/AudioFileFormat.h"

namespace kvt {

std::optional<AudioFileFormat> AudioFileFormat::inferred(const QString& pathExtension)
{
    const QString extension = pathExtension.toLower();
    if (extension == u"wav" || extension == u"wave")
        return wav();
    if (extension == u"m4a" || extension == u"mp4" || extension == u"aac")
        return aac(128000);
    if (extension == u"caf" || extension == u"aif" || extension == u"aiff")
        return pcm();
    // An unknown or empty extension is no error here; the caller supplies its own default.
    return std::nullopt;
}

EncoderSettings AudioFileFormat::settings(int sampleRate, int channels) const
{
    if (kind_ == Kind::aac)
        return {
            .codec = EncoderSettings::Codec::aac, .sampleRate = sampleRate, .channels = channels, .bitRate = bitRate_};
    return {.codec = EncoderSettings::Codec::linearPCM, .sampleRate = sampleRate, .channels = channels};
}

std::optional<EncoderSettings> AudioFileFormat::fallbackSettings(int sampleRate, int channels) const
{
    if (kind_ != Kind::aac)
        return std::nullopt;
    // Differs from settings() in leaving bitRate unset, so a rate the encoder refused is not
    // requested again.
    return EncoderSettings{
        .codec = EncoderSettings::Codec::aac, .sampleRate = sampleRate, .channels = channels, .quality = 96};
}

} // namespace kvt
