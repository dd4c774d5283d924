/*
 * Records the default source as 16 kHz mono float samples and hands them to the caller's function
 * on the connection's thread. start() finds the source, connects a stream to it and waits until it
 * is ready; stop() takes it down. Queries and streams share the connection's lock, and callbacks
 * wake the waiting thread through signal(). The availability methods and start() apply the same
 * test: a connected server whose default source is not a monitor.
 */
#include "Linux/Pulse/PulseMicrophone.h"

#include "Linux/Pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <QString>

#include <optional>

namespace zindle {
namespace {

constexpr double recordingRate = 16000;
// 320 samples at 16000 a second last 0.02 s, and at 4 bytes each make 1280 bytes.
constexpr std::uint32_t fragmentBytes = 320 * sizeof(float); // 20 ms

const QString serverAway = QStringLiteral("The sound system is not running.");
const QString noMicrophone = QStringLiteral("No microphone is connected.");

struct Source
{
    std::string name;
    std::uint32_t index = PA_INVALID_INDEX;
    // A monitor hears what the speakers play, never the user: with no microphone left, the server makes one
    // the default source.
    bool isMonitor = false;
};

// Lives on the stack of defaultSource() and is filled by callbacks on the loop's thread, so that
// function must not return while an operation can still call back.
struct SourceQuery
{
    const PulseConnection* connection;
    std::optional<std::string> name;
    std::optional<Source> source;
    bool done = false;
};

// Waits inside the connection's lock for an operation whose callback sets `done`.
template <class Query>
void await(const PulseConnection& connection, pa_operation* operation, Query& query)
{
    // No operation means that the request could not be made; the query's result then stays empty.
    if (!operation) {
        query.done = true;
        return;
    }
    // The second condition ends the wait when the operation is cancelled without its callback, as
    // when the server goes away.
    while (!query.done && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        connection.wait();
    pa_operation_unref(operation);
}

// The default source, or nothing when the server has none or is not connected.
std::optional<Source> defaultSource(const PulseConnection& connection)
{
    SourceQuery query{&connection};
    PulseConnection::Lock lock(connection);
    if (pa_context_get_state(connection.context()) != PA_CONTEXT_READY)
        return std::nullopt;
    await(connection,
        pa_context_get_server_info(
            connection.context(),
            [](pa_context*, const pa_server_info* info, void* data) {
                auto& query = *static_cast<SourceQuery*>(data);
                // Copied into a string, because libpulse's structure is valid only during the
                // callback.
                if (info && info->default_source_name)
                    query.name = info->default_source_name;
                query.done = true;
                query.connection->signal();
            },
            &query),
        query);
    if (!query.name)
        return std::nullopt;
    // Without this reset the second await() would return before its callback had run.
    query.done = false;
    await(connection,
        pa_context_get_source_info_by_name(
            connection.context(), query.name->c_str(),
            [](pa_context*, const pa_source_info* info, int end, void* data) {
                auto& query = *static_cast<SourceQuery*>(data);
                // libpulse calls once with the source and `end` 0, then once more with `end` set
                // and no source. An unknown name brings just the last call, leaving `source`
                // empty.
                if (info && !end)
                    query.source = Source{info->name, info->index, info->monitor_of_sink != PA_INVALID_INDEX};
                if (end) {
                    query.done = true;
                    query.connection->signal();
                }
            },
            &query),
        query);
    return query.source;
}

} // namespace

// The data pointer of the stream's callbacks. It is held by a unique_ptr, so its address stays the
// same when start() moves it into `stream_`.
struct PulseMicrophone::Stream
{
    const PulseConnection* connection;
    Deliver deliver;
    pa_stream* stream = nullptr;
};

PulseMicrophone::PulseMicrophone(std::shared_ptr<PulseConnection> connection) : connection_(std::move(connection))
{
    if (connection_)
        connect(connection_.get(), &PulseConnection::serverChanged, this, &Microphone::configurationChanged);
}

PulseMicrophone::~PulseMicrophone()
{
    stop();
}

MicrophoneFormat PulseMicrophone::currentFormat() const
{
    const std::optional<Source> source = connection_ ? defaultSource(*connection_) : std::nullopt;
    // A sample rate of 0 stands for no input, which unavailableReason() tests. The last value is
    // the source's index, so a change of microphone changes the format although rate and channel
    // count are fixed.
    if (!source || source->isMonitor)
        return {0, 0, 0};
    return {recordingRate, 1, source->index};
}

bool PulseMicrophone::hasInput() const
{
    return unavailableReason().isEmpty();
}

QString PulseMicrophone::unavailableReason() const
{
    if (!connection_ || !connection_->isConnected())
        return serverAway;
    return currentFormat().sampleRate > 0 ? QString() : noMicrophone;
}

MicrophoneFormat PulseMicrophone::start(Deliver deliver)
{
    // Comes before the checks, so a start that fails leaves no earlier recording running.
    stop();
    if (!connection_ || !connection_->isConnected())
        throw MicrophoneFailure(serverAway);
    // By name, so that the server cannot give the stream a monitor in its place.
    const std::optional<Source> source = defaultSource(*connection_);
    if (!source || source->isMonitor)
        throw MicrophoneFailure(noMicrophone);
    auto stream = std::make_unique<Stream>(Stream{connection_.get(), std::move(deliver)});
    PulseConnection::Lock lock(*connection_);
    // The server converts to this format, whatever the microphone's own rate and channels.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, std::uint32_t(recordingRate), 1};
    stream->stream = pa_stream_new(connection_->context(), "Dictation", &spec, nullptr);
    if (!stream->stream)
        throw MicrophoneFailure(QStringLiteral("The microphone could not be opened."));
    // Wakes the wait for the stream's state further down.
    pa_stream_set_state_callback(
        stream->stream, [](pa_stream*, void* data) { static_cast<Stream*>(data)->connection->signal(); }, stream.get());
    pa_stream_set_read_callback(
        stream->stream,
        [](pa_stream* handle, size_t, void* data) {
            auto& stream = *static_cast<Stream*>(data);
            const void* bytes = nullptr;
            size_t length = 0;
            // Every peek that returns a length must be followed by a drop, holes included, or the
            // next peek would return the same piece. A length of 0 means an empty buffer, which
            // must not be dropped. `deliver` runs with the loop's lock held and its samples are
            // valid only until the drop, so it must copy what it keeps, return quickly and not
            // call stop() or isRecording(), which take the lock.
            while (pa_stream_readable_size(handle) > 0 && pa_stream_peek(handle, &bytes, &length) == 0 && length > 0) {
                // A hole (no data for a stretch) is skipped.
                if (bytes)
                    stream.deliver({static_cast<const float*>(bytes), length / sizeof(float)});
                pa_stream_drop(handle);
            }
        },
        stream.get());
    pa_buffer_attr attributes{};
    // The largest value leaves the buffer's limit to the server.
    attributes.maxlength = std::uint32_t(-1);
    attributes.fragsize = fragmentBytes;
    // The first flag has the server fit the source's latency to the fragment size. The second ties
    // the stream to this source, so a new default does not move a running recording.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream->stream, source->name.c_str(), &attributes, flags) < 0) {
        pa_stream_unref(stream->stream);
        throw MicrophoneFailure(QStringLiteral("The microphone could not be opened."));
    }
    // The connect call only starts the process; the stream then becomes ready or fails, and either
    // wakes this loop.
    while (pa_stream_get_state(stream->stream) == PA_STREAM_CREATING)
        connection_->wait();
    if (pa_stream_get_state(stream->stream) != PA_STREAM_READY) {
        pa_stream_disconnect(stream->stream);
        pa_stream_unref(stream->stream);
        throw MicrophoneFailure(QStringLiteral("The microphone could not be opened."));
    }
    // Asked of the stream, so it names the device really in use even if the lookup above is out of
    // date.
    const MicrophoneFormat format{recordingRate, 1, pa_stream_get_device_index(stream->stream)};
    // Only a ready stream is stored, so stop() does not meet one that is half set up.
    stream_ = std::move(stream);
    return format;
}

void PulseMicrophone::stop()
{
    if (!stream_)
        return;
    {
        // Taking the lock waits for a callback in progress. With the callbacks cleared under it,
        // `deliver` is not called again once stop() returns, and the Stream can be destroyed.
        PulseConnection::Lock lock(*connection_);
        pa_stream_set_read_callback(stream_->stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream_->stream, nullptr, nullptr);
        pa_stream_disconnect(stream_->stream);
        pa_stream_unref(stream_->stream);
    }
    stream_.reset();
}

bool PulseMicrophone::isRecording() const
{
    // A stream that failed, for example with the server, stays in `stream_` until stop(), so its
    // state has to be asked as well.
    if (!stream_)
        return false;
    PulseConnection::Lock lock(*connection_);
    return pa_stream_get_state(stream_->stream) == PA_STREAM_READY;
}

} // namespace zindle
