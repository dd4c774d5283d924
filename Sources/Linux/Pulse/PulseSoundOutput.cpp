/*
 * Plays WAV images as PulseAudio streams, and reads or sets the volume and mute of the default
 * sink. A cue is parsed, connected as a stream and listed in playing(), while its samples wait in
 * pending() until the state callback sees the stream ready and writes them. finish() is the common
 * end of a cue, whether it drained, failed or was stopped. Sink calls are asynchronous in
 * PulseAudio, so querySink() and changeSink() wait under the connection's lock until a callback
 * signals, which makes them blocking for their callers.
 */
#include "Linux/Pulse/PulseSoundOutput.h"

#include "Linux/Pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <QtEndian>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace zindle {
namespace {

constexpr const char* defaultSink = "@DEFAULT_SINK@";

// The format and samples of a PCM or float WAV image; nothing for anything else.
struct Wave
{
    pa_sample_spec spec;
    // The bytes of the data chunk alone, without any header.
    QByteArray data;
};

// Walks the chunks in file order. The format must come before the samples: a data chunk met while
// no valid format is known is skipped like an unknown chunk, and the walk then ends with nothing.
std::optional<Wave> readWave(const QByteArray& wav)
{
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<pa_sample_spec> spec;
    // The first chunk follows the 12 bytes of "RIFF", size and "WAVE". The condition keeps the 8
    // bytes of a chunk header readable.
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const auto size = qsizetype(qFromLittleEndian<quint32>(wav.constData() + at + 4));
        const qsizetype body = at + 8;
        // A chunk that claims more bytes than the image has rejects the whole image. The size can
        // turn negative where qsizetype has 32 bits.
        if (size < 0 || body + size > wav.size())
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            const char* fmt = wav.constData() + body;
            const auto format = qFromLittleEndian<quint16>(fmt);
            const auto channels = qFromLittleEndian<quint16>(fmt + 2);
            const auto rate = qFromLittleEndian<quint32>(fmt + 4);
            const auto bits = qFromLittleEndian<quint16>(fmt + 14);
            // Format 1 is integer PCM and 3 is float; other codes or sample widths end the parse
            // at once.
            if (format == 1 && bits == 16)
                spec = pa_sample_spec{PA_SAMPLE_S16LE, rate, std::uint8_t(channels)};
            else if (format == 3 && bits == 32)
                spec = pa_sample_spec{PA_SAMPLE_FLOAT32LE, rate, std::uint8_t(channels)};
            else
                return std::nullopt;
        } else if (id == "data" && spec && pa_sample_spec_valid(&*spec)) {
            return Wave{*spec, wav.mid(body, size)};
        }
        // Chunks are padded to an even length that their size leaves out: a body at 44 with size 5
        // puts the next chunk at 50.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// Shared by the waiting caller and the callback. Volume and mute stay empty when the server
// reports no sink.
struct SinkQuery
{
    const PulseConnection* connection;
    std::optional<pa_cvolume> volume;
    std::optional<bool> muted;
    bool done = false;
};

SinkQuery querySink(const PulseConnection& connection)
{
    SinkQuery query{&connection};
    PulseConnection::Lock lock(connection);
    pa_operation* operation = pa_context_get_sink_info_by_name(
        connection.context(), defaultSink,
        [](pa_context*, const pa_sink_info* info, int end, void* data) {
            auto& query = *static_cast<SinkQuery*>(data);
            // The callback runs with end at 0 for a sink, then once more with a nonzero end and no
            // info, for the end of the list or an error. Only that last call may set done.
            if (info && !end) {
                query.volume = info->volume;
                query.muted = info->mute != 0;
            }
            if (end) {
                query.done = true;
                query.connection->signal();
            }
        },
        &query);
    if (!operation)
        return query;
    // A wake-up can be meant for something else, so done is checked again after each wait. The
    // state is checked too, because a cancelled operation never calls back.
    while (!query.done && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        connection.wait();
    pa_operation_unref(operation);
    return query;
}

struct Change
{
    const PulseConnection* connection;
    // Stays false if the callback never runs, so a cancelled operation counts as refused.
    bool succeeded = false;
    bool done = false;
};

// Starts a change of the sink and waits until the server answers whether it took it.
template <class Start>
bool changeSink(const PulseConnection& connection, Start start)
{
    Change change{&connection};
    PulseConnection::Lock lock(connection);
    // start passes this callback and the pointer to PulseAudio and returns the operation it began,
    // or null.
    pa_operation* operation = start(
        [](pa_context*, int success, void* data) {
            auto& change = *static_cast<Change*>(data);
            change.succeeded = success != 0;
            change.done = true;
            change.connection->signal();
        },
        &change);
    if (!operation)
        return false;
    while (!change.done && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        connection.wait();
    pa_operation_unref(operation);
    return change.succeeded;
}

} // namespace

namespace {
// Streams still playing, so that stopAll() can end them. Guarded by the connection's lock.
std::set<pa_stream*>& playing()
{
    static std::set<pa_stream*> streams;
    return streams;
}

// A cue's samples until its stream is ready: a stream takes no data while it is still being created.
std::map<pa_stream*, QByteArray>& pending()
{
    static std::map<pa_stream*, QByteArray> samples;
    return samples;
}

// Call with the connection's lock held. A second call for the same stream returns at the playing()
// check, so the one reference is dropped once even if a drain and stopAll() both get here.
void finish(pa_stream* stream)
{
    pending().erase(stream);
    if (!playing().erase(stream))
        return;
    // Cleared first, so that the disconnect reports no further state to the callback.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}
} // namespace

PulseSoundOutput::PulseSoundOutput(std::shared_ptr<PulseConnection> connection) : connection_(std::move(connection))
{}

PulseSoundOutput::~PulseSoundOutput()
{
    // The member connection_ is released only after this body, so the streams end while the
    // connection is still held.
    stopAll();
}

void PulseSoundOutput::play(const QByteArray& wav, float volume)
{
    const std::optional<Wave> wave = readWave(wav);
    if (!connection_ || !wave || wave->data.isEmpty())
        return;
    PulseConnection::Lock lock(*connection_);
    pa_stream* stream = pa_stream_new(connection_->context(), "Cue", &wave->spec, nullptr);
    if (!stream)
        return;
    pa_cvolume level;
    // Converts a linear factor to PulseAudio's cubic scale: 0.5 becomes about 52016 of 65536, the
    // cube root of one half.
    pa_cvolume_set(&level, wave->spec.channels, pa_sw_volume_from_linear(std::clamp(double(volume), 0.0, 1.0)));
    // A cue that failed or was refused ends itself, like one that played to the end.
    pa_stream_set_state_callback(
        stream,
        [](pa_stream* stream, void*) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (!PA_STREAM_IS_GOOD(state)) {
                finish(stream);
                return;
            }
            const auto waiting = pending().find(stream);
            if (state != PA_STREAM_READY || waiting == pending().end())
                return;
            // Taken out of the map before writing, so a later state change finds nothing to send
            // again. Without a free callback the write copies the bytes, and this local may end
            // with the block.
            const QByteArray data = std::move(waiting->second);
            pending().erase(waiting);
            // The server takes the whole cue at once: its buffer grows to hold it.
            pa_stream_write(stream, data.constData(), size_t(data.size()), nullptr, 0, PA_SEEK_RELATIVE);
            if (pa_operation *drained =
                    pa_stream_drain(stream, [](pa_stream* done, int, void*) { finish(done); }, nullptr))
                pa_operation_unref(drained);
        },
        nullptr);
    if (pa_stream_connect_playback(stream, nullptr, nullptr, pa_stream_flags_t(0), &level, nullptr) < 0) {
        pa_stream_unref(stream);
        return;
    }
    // Both entries are made under the lock taken above. A ready state that found no samples would
    // write nothing, and no later step would make up for it.
    playing().insert(stream);
    pending()[stream] = wave->data;
}

void PulseSoundOutput::stopAll()
{
    if (!connection_)
        return;
    PulseConnection::Lock lock(*connection_);
    // Iterates over a copy, since finish() erases from the set itself.
    for (pa_stream* stream : std::set<pa_stream*>(playing()))
        finish(stream);
}

std::optional<float> PulseSoundOutput::volume() const
{
    if (!connection_)
        return std::nullopt;
    const SinkQuery sink = querySink(*connection_);
    if (!sink.volume)
        return std::nullopt;
    // The average over the channels: 65536 and 32768 give 0.75. A sink amplified beyond its normal
    // level gives more than 1.
    return float(pa_cvolume_avg(&*sink.volume)) / float(PA_VOLUME_NORM);
}

bool PulseSoundOutput::setVolume(float volume)
{
    if (!connection_)
        return false;
    // The current volume is needed for its channel count. Each channel then gets the same level,
    // 32768 for 0.5, with no cubic conversion, which matches what volume() reads back.
    const SinkQuery sink = querySink(*connection_);
    if (!sink.volume)
        return false;
    pa_cvolume level = *sink.volume;
    pa_cvolume_set(&level, level.channels, pa_volume_t(std::clamp(volume, 0.0f, 1.0f) * float(PA_VOLUME_NORM)));
    return changeSink(*connection_, [&](pa_context_success_cb_t done, void* data) {
        return pa_context_set_sink_volume_by_name(connection_->context(), defaultSink, &level, done, data);
    });
}

std::optional<bool> PulseSoundOutput::isMuted() const
{
    // Empty without a connection or a default sink, which differs from false.
    return connection_ ? querySink(*connection_).muted : std::nullopt;
}

bool PulseSoundOutput::setMuted(bool muted)
{
    if (!connection_)
        return false;
    return changeSink(*connection_, [&](pa_context_success_cb_t done, void* data) {
        return pa_context_set_sink_mute_by_name(connection_->context(), defaultSink, muted, done, data);
    });
}

} // namespace zindle
