/*
 * Decodes, converts and encodes audio through FFmpeg, each worker keeping its library handles in a
 * private State that frees them. The reader moves packets through the decoder into a planar float
 * buffer and serves requests of any size from it. The converter feeds planar floats to a resampler
 * and has to be flushed after the last input to give up its tail. The writer changes interleaved
 * floats to the encoder's sample format, queues them until a full encoder frame is there, and has
 * to be finished for the remainder and the trailer to reach the file.
 */
#include "AudioIO/AudioFile.h"

#include "AudioIO/AudioIOError.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <vector>

namespace kvt {

namespace {

QString describe(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The libraries print their diagnostics to standard error; ours reach the caller as errors instead.
void silenceLibraries()
{
    // The log level is one setting for the whole process, so setting it once serves all workers on
    // all threads.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The resampler takes whole rates, so a fractional one is rounded to the nearest: 44099.6 would
// become 44100. A rate that isSupportedRate() refuses gives nothing.
std::optional<int> wholeRate(double rate)
{
    if (!Resample::isSupportedRate(rate))
        return std::nullopt;
    return int(std::lround(rate));
}

} // namespace

// ---- Reading

struct AudioFileReader::State
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    // Null until the first frame is decoded, whose sample format and layout it takes as its input
    // side.
    SwrContext* toFloat = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    // The end comes in two steps: inputEnded when the file has no more packets, decoderEnded when
    // the decoder has also given up the frames it was holding.
    bool inputEnded = false;
    bool decoderEnded = false;
    // Decoded frames, one list per channel and all equally long; the first pendingOffset frames of
    // each have already been delivered.
    ChannelSamples pending;
    std::size_t pendingOffset = 0;
    // Only what the file declares: read() stops when the decoder does, not when position reaches
    // this.
    std::int64_t length = 0;
    std::int64_t position = 0;

    // Runs also when the reader's constructor throws halfway, because state_ is complete by then;
    // each of these calls accepts a handle that is still null.
    ~State()
    {
        swr_free(&toFloat);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    std::size_t pendingFrames() const { return pending.empty() ? 0 : pending.front().size() - pendingOffset; }

    // Converts the frame just decoded to planar floats behind what pending holds. Both sides have
    // the same rate, so only the sample layout changes and no frames are held back. The lists grow
    // by nb_samples and are then cut to the number converted, which keeps the channels equally
    // long.
    void appendFrame()
    {
        if (!toFloat) {
            AVChannelLayout layout = {};
            av_channel_layout_default(&layout, codec->ch_layout.nb_channels);
            const int rc = swr_alloc_set_opts2(&toFloat, &layout, AV_SAMPLE_FMT_FLTP, frame->sample_rate,
                &frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&layout);
            if (rc < 0 || swr_init(toFloat) < 0)
                throw AudioIOError::decodeFailed(describe(rc < 0 ? rc : AVERROR(EINVAL)));
        }
        std::vector<std::uint8_t*> ends(pending.size());
        const std::size_t before = pending.front().size();
        for (std::size_t channel = 0; channel < pending.size(); ++channel) {
            pending[channel].resize(before + std::size_t(frame->nb_samples));
            // Taken after the resize, which may move the list's storage.
            ends[channel] = reinterpret_cast<std::uint8_t*>(pending[channel].data() + before);
        }
        const int converted = swr_convert(toFloat, ends.data(), frame->nb_samples,
            const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (converted < 0)
            throw AudioIOError::decodeFailed(describe(converted));
        for (Samples& channel : pending)
            channel.resize(before + std::size_t(converted));
    }

    // Decodes until some frames are pending; false once the file has no more.
    bool decodeMore()
    {
        // The decoder is asked for a frame first and fed only when it answers EAGAIN, because one
        // packet may yield several frames or none.
        while (!decoderEnded) {
            int rc = avcodec_receive_frame(codec, frame);
            if (rc == 0) {
                appendFrame();
                av_frame_unref(frame);
                if (pendingFrames() > 0)
                    return true;
                continue;
            }
            if (rc == AVERROR_EOF) {
                decoderEnded = true;
                break;
            }
            if (rc != AVERROR(EAGAIN))
                throw AudioIOError::decodeFailed(describe(rc));
            if (inputEnded) {
                decoderEnded = true;
                break;
            }
            rc = av_read_frame(format, packet);
            if (rc == AVERROR_EOF) {
                inputEnded = true;
                // A null packet starts draining: the next receive calls return the frames still
                // held and then AVERROR_EOF.
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (rc < 0)
                throw AudioIOError::decodeFailed(describe(rc));
            // Packets of other streams, such as video or cover art, are read and dropped.
            if (packet->stream_index == stream)
                rc = avcodec_send_packet(codec, packet);
            // Released before the result is checked, so that the packet is empty for the next
            // read.
            av_packet_unref(packet);
            if (rc < 0 && rc != AVERROR(EAGAIN))
                throw AudioIOError::decodeFailed(describe(rc));
        }
        return false;
    }
};

AudioFileReader::AudioFileReader(const QString& path) : state_(std::make_unique<State>())
{
    silenceLibraries();
    State& s = *state_;
    int rc = avformat_open_input(&s.format, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (rc < 0)
        throw AudioIOError::decodeFailed(describe(rc));
    if ((rc = avformat_find_stream_info(s.format, nullptr)) < 0)
        throw AudioIOError::decodeFailed(describe(rc));
    const AVCodec* decoder = nullptr;
    s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (s.stream < 0 || !decoder)
        throw AudioIOError::decodeFailed(describe(s.stream < 0 ? s.stream : AVERROR_DECODER_NOT_FOUND));
    AVStream* stream = s.format->streams[s.stream];
    s.codec = avcodec_alloc_context3(decoder);
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.codec || !s.packet || !s.frame)
        throw AudioIOError::decodeFailed(describe(AVERROR(ENOMEM)));
    if ((rc = avcodec_parameters_to_context(s.codec, stream->codecpar)) < 0 ||
        (rc = avcodec_open2(s.codec, decoder, nullptr)) < 0)
        throw AudioIOError::decodeFailed(describe(rc));
    if (s.codec->sample_rate < 1 || s.codec->ch_layout.nb_channels < 1)
        throw AudioIOError::decodeFailed(describe(AVERROR_INVALIDDATA));
    if (!Resample::isSupportedRate(s.codec->sample_rate))
        throw AudioIOError::decodeFailed(QStringLiteral("sample rate %1 Hz").arg(s.codec->sample_rate));
    s.pending.resize(std::size_t(s.codec->ch_layout.nb_channels));
    // The stream's duration counts in its own time base: 2500 units of 1/1000 s at 16000 Hz give
    // 40000 frames. Failing that, the container's duration in microseconds serves, 2500000 giving
    // the same 40000. With neither, the length stays 0.
    if (stream->duration != AV_NOPTS_VALUE)
        s.length = av_rescale_q(stream->duration, stream->time_base, AVRational{1, s.codec->sample_rate});
    else if (s.format->duration != AV_NOPTS_VALUE)
        s.length = av_rescale(s.format->duration, s.codec->sample_rate, AV_TIME_BASE);
    s.length = std::max<std::int64_t>(s.length, 0);
}

AudioFileReader::~AudioFileReader() = default;

double AudioFileReader::sampleRate() const
{
    return state_->codec->sample_rate;
}

int AudioFileReader::channels() const
{
    return state_->codec->ch_layout.nb_channels;
}

std::int64_t AudioFileReader::length() const
{
    return state_->length;
}

std::int64_t AudioFileReader::position() const
{
    return state_->position;
}

// Serves the request from pending and decodes more whenever that runs dry. With decoded frames of
// 1024 and maxFrames 1500, the first pass takes 1024 and the second 476, leaving 548 for the next
// call. Fewer than maxFrames come back only at the end of the file. What output already holds is
// kept, so a caller that wants just the new frames clears the lists first.
std::int64_t AudioFileReader::read(std::int64_t maxFrames, ChannelSamples& output)
{
    State& s = *state_;
    output.resize(s.pending.size());
    std::int64_t delivered = 0;
    while (delivered < maxFrames) {
        if (s.pendingFrames() == 0) {
            // Reached only when everything pending has been delivered, so lists and offset restart
            // together and the buffer does not grow with the file.
            for (Samples& channel : s.pending)
                channel.clear();
            s.pendingOffset = 0;
            if (!s.decodeMore())
                break;
        }
        const auto take = std::min<std::size_t>(s.pendingFrames(), std::size_t(maxFrames - delivered));
        for (std::size_t channel = 0; channel < s.pending.size(); ++channel) {
            const auto from = s.pending[channel].begin() + std::ptrdiff_t(s.pendingOffset);
            output[channel].insert(output[channel].end(), from, from + std::ptrdiff_t(take));
        }
        s.pendingOffset += take;
        delivered += std::int64_t(take);
    }
    s.position += delivered;
    return delivered;
}

// ---- Converting

struct AudioConverter::State
{
    SwrContext* context = nullptr;
    int fromRate = 0;
    int toRate = 0;
    int outputChannels = 0;

    ~State() { swr_free(&context); }
};

AudioConverter::AudioConverter(double fromRate, int fromChannels, double toRate, int toChannels)
    : state_(std::make_unique<State>())
{
    silenceLibraries();
    const std::optional<int> from = wholeRate(fromRate);
    const std::optional<int> to = wholeRate(toRate);
    if (!from || !to || fromChannels < 1 || toChannels < 1 || fromChannels > 64 || toChannels > 64)
        throw AudioIOError::decodeFailed(describe(AVERROR(EINVAL)));
    // Default layouts made from the bare counts, since the caller gives no speaker positions. The
    // context copies them, so both can be released right after.
    AVChannelLayout input = {};
    AVChannelLayout output = {};
    av_channel_layout_default(&input, fromChannels);
    av_channel_layout_default(&output, toChannels);
    int rc = swr_alloc_set_opts2(
        &state_->context, &output, AV_SAMPLE_FMT_FLTP, *to, &input, AV_SAMPLE_FMT_FLTP, *from, 0, nullptr);
    av_channel_layout_uninit(&input);
    av_channel_layout_uninit(&output);
    // The matrix has to be set before swr_init, which would otherwise work out its own mix from
    // the layouts. Two channels get the weights 0.5 and 0.5.
    if (rc >= 0 && toChannels == 1 && fromChannels > 1) {
        // One channel is the plain mean of all of them, as the module's own mixdown makes it.
        std::vector<double> matrix(std::size_t(fromChannels), 1.0 / fromChannels);
        rc = swr_set_matrix(state_->context, matrix.data(), fromChannels);
    }
    if (rc >= 0)
        rc = swr_init(state_->context);
    if (rc < 0)
        throw AudioIOError::decodeFailed(describe(rc));
    state_->fromRate = *from;
    state_->toRate = *to;
    state_->outputChannels = toChannels;
}

AudioConverter::~AudioConverter() = default;

// Serves both convert() and flush(): a null input with 0 frames tells the resampler that the input
// has ended and asks for its tail. The lists in output must be equally long on entry, because the
// first one's size is the write position for all.
std::int64_t AudioConverter::run(const float* const* input, int frames, ChannelSamples& output)
{
    output.resize(std::size_t(state_->outputChannels));
    std::int64_t appended = 0;
    while (true) {
        // The library's estimate is an upper bound. A negative one counts as 0, and the 256 extra
        // frames keep the capacity positive, so that 0 frames produced in a flush means nothing is
        // left.
        const int capacity = std::max(swr_get_out_samples(state_->context, frames), 0) + 256;
        const std::size_t before = output.front().size();
        std::vector<std::uint8_t*> ends(output.size());
        for (std::size_t channel = 0; channel < output.size(); ++channel) {
            output[channel].resize(before + std::size_t(capacity));
            ends[channel] = reinterpret_cast<std::uint8_t*>(output[channel].data() + before);
        }
        const int produced = swr_convert(state_->context, ends.data(), capacity,
            reinterpret_cast<const std::uint8_t**>(const_cast<const float**>(input)), frames);
        // Trimmed before the error check, so that a failed call leaves the lists at the length
        // they had before it.
        for (Samples& channel : output)
            channel.resize(before + std::size_t(std::max(produced, 0)));
        if (produced < 0)
            throw AudioIOError::decodeFailed(describe(produced));
        appended += produced;
        // Flushing may take more than one call; converting takes one, since the buffer fits all of the input.
        if (input || produced == 0)
            return appended;
    }
}

// Needs one list per input channel, each with at least `frames` samples. 2500000 frames go through
// as two pieces of 1048576 and one of 402848. The number returned can fall short of what the rate
// ratio suggests, because the filter keeps the latest frames until more input or flush() follows.
std::int64_t AudioConverter::convert(const ChannelSamples& input, std::int64_t frames, ChannelSamples& output)
{
    std::vector<const float*> planes;
    for (const Samples& channel : input)
        planes.push_back(channel.data());
    std::int64_t appended = 0;
    // In pieces that the library's int counts hold; the filter carries across them.
    for (std::int64_t done = 0; done < frames;) {
        const int piece = int(std::min<std::int64_t>(frames - done, 1 << 20));
        std::vector<const float*> at(planes.size());
        for (std::size_t channel = 0; channel < planes.size(); ++channel)
            at[channel] = planes[channel] + done;
        appended += run(at.data(), piece, output);
        done += piece;
    }
    return appended;
}

std::int64_t AudioConverter::flush(ChannelSamples& output)
{
    return run(nullptr, 0, output);
}

// ---- Writing

namespace {

struct Container
{
    const char* muxer;
    AVCodecID codec;
};

// The kind decides the codec family and the extension chooses among its containers. AAC goes into
// ADTS for "aac", MP4 for "mp4" and FFmpeg's M4A muxer, "ipod", for anything else, including no
// extension.
Container containerFor(const AudioFileFormat& format, const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    switch (format.kind()) {
    case AudioFileFormat::Kind::aac:
        if (extension == u"aac")
            return {"adts", AV_CODEC_ID_AAC};
        return {extension == u"mp4" ? "mp4" : "ipod", AV_CODEC_ID_AAC};
    case AudioFileFormat::Kind::wav:
        return {"wav", AV_CODEC_ID_PCM_S16LE};
    case AudioFileFormat::Kind::pcm:
        // AIFF holds big-endian samples only; CAF takes the little-endian ones that the settings ask for.
        if (extension == u"aif" || extension == u"aiff")
            return {"aiff", AV_CODEC_ID_PCM_S16BE};
        return {"caf", AV_CODEC_ID_PCM_S16LE};
    }
    return {"wav", AV_CODEC_ID_PCM_S16LE};
}

} // namespace

struct AudioFileWriter::State
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwrContext* fromFloat = nullptr;
    // Holds samples already in the encoder's format until they fill a frame, since write() accepts
    // portions of any size.
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int frameSize = 0;
    int channels = 0;
    // Frames sent so far, which is also the next timestamp, because the encoder's time base is one
    // sample.
    std::int64_t pts = 0;
    bool finished = false;

    // Also cleans up after a constructor that threw partway. The I/O handle is closed before the
    // context that points to it is freed; once finish() has closed it, pb is null and is passed
    // over.
    ~State()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        if (fifo)
            av_audio_fifo_free(fifo);
        swr_free(&fromFloat);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // FFmpeg 7.1 asks for an encoder's formats through a function and deprecates the field that FFmpeg 5 has.
    static AVSampleFormat preferredSampleFormat(const AVCodec* encoder)
    {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
        const void* formats = nullptr;
        int count = 0;
        if (avcodec_get_supported_config(nullptr, encoder, AV_CODEC_CONFIG_SAMPLE_FORMAT, 0, &formats, &count) >= 0 &&
            formats && count > 0)
            return static_cast<const AVSampleFormat*>(formats)[0];
        return AV_SAMPLE_FMT_S16;
#else
        return encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
#endif
    }

    // Can be called again after a failure, since it drops the earlier context first. It returns
    // the library's code instead of throwing, which lets the constructor go on to the fallback
    // settings.
    int openEncoder(const AVCodec* encoder, const EncoderSettings& settings)
    {
        avcodec_free_context(&codec);
        codec = avcodec_alloc_context3(encoder);
        if (!codec)
            return AVERROR(ENOMEM);
        codec->sample_fmt = preferredSampleFormat(encoder);
        codec->sample_rate = settings.sampleRate;
        av_channel_layout_default(&codec->ch_layout, settings.channels);
        codec->time_base = AVRational{1, settings.sampleRate};
        // Without a bit rate, as in the fallback settings, the encoder keeps its default.
        if (settings.bitRate)
            codec->bit_rate = *settings.bitRate;
        // Containers such as MP4 store the codec's setup data in their own header, and the encoder
        // must know this before it is opened.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        return avcodec_open2(codec, encoder, nullptr);
    }

    void check(int rc) const
    {
        if (rc < 0)
            throw AudioIOError::unsupported(describe(rc));
    }

    // Writes every packet that is ready. EAGAIN means that the encoder wants more frames and EOF
    // that it is drained; both end the loop normally.
    void drainPackets()
    {
        while (true) {
            const int rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            check(rc);
            // Writing the header may have given the stream another time base than the one
            // requested, so the timestamps are converted.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format, packet));
        }
    }

    void encode(int frames)
    {
        // The encoder may still refer to the previous frame's buffer, in which case the frame gets
        // a new one. That buffer is sized by nb_samples, which still holds the full frame size
        // here, as only the last frame is shorter.
        check(av_frame_make_writable(frame));
        frame->nb_samples = frames;
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), frames) < frames)
            check(AVERROR(EIO));
        frame->pts = pts;
        pts += frames;
        check(avcodec_send_frame(codec, frame));
        drainPackets();
    }
};

AudioFileWriter::AudioFileWriter(const QString& path, AudioFileFormat format, int sampleRate, int channels)
    : state_(std::make_unique<State>())
{
    silenceLibraries();
    State& s = *state_;
    if (sampleRate < 1 || channels < 1 || channels > 64)
        throw AudioIOError::unsupported(QStringLiteral("cannot describe %1ch @ %2 Hz").arg(channels).arg(sampleRate));
    const auto cannotOpen = [&](int rc) {
        return AudioIOError::unsupported(QStringLiteral("cannot open %1 for writing: %2").arg(path, describe(rc)));
    };
    const Container container = containerFor(format, path);
    const QByteArray name = QFile::encodeName(path);
    int rc = avformat_alloc_output_context2(&s.format, nullptr, container.muxer, name.constData());
    if (rc < 0)
        throw cannotOpen(rc);
    const AVCodec* encoder = avcodec_find_encoder(container.codec);
    if (!encoder)
        throw cannotOpen(AVERROR_ENCODER_NOT_FOUND);
    rc = s.openEncoder(encoder, format.settings(sampleRate, channels));
    if (rc < 0) {
        // If there are fallback settings, rc now carries the second attempt's result, and that is
        // the error reported.
        if (const std::optional<EncoderSettings> fallback = format.fallbackSettings(sampleRate, channels))
            rc = s.openEncoder(encoder, *fallback);
        if (rc < 0)
            throw cannotOpen(rc);
    }
    s.channels = channels;
    // A codec with a fixed frame size must get exactly that many samples per channel in each frame
    // but the last; FFmpeg's AAC encoder uses 1024. Others, such as PCM, take any number and get
    // 4096.
    s.frameSize = (s.codec->frame_size > 0 && !(encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        ? s.codec->frame_size
        : 4096;
    AVChannelLayout layout = {};
    av_channel_layout_default(&layout, channels);
    // Rate and layout are the same on both sides, so as many frames come out as go in.
    rc = swr_alloc_set_opts2(
        &s.fromFloat, &layout, s.codec->sample_fmt, sampleRate, &layout, AV_SAMPLE_FMT_FLT, sampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (rc >= 0)
        rc = swr_init(s.fromFloat);
    s.fifo = av_audio_fifo_alloc(s.codec->sample_fmt, channels, s.frameSize);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (rc >= 0 && (!s.fifo || !s.frame || !s.packet))
        rc = AVERROR(ENOMEM);
    if (rc >= 0) {
        // av_frame_get_buffer sizes the buffer by format, layout and nb_samples, so these are set
        // first.
        s.frame->format = s.codec->sample_fmt;
        s.frame->sample_rate = sampleRate;
        s.frame->nb_samples = s.frameSize;
        rc = av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout);
    }
    if (rc >= 0)
        rc = av_frame_get_buffer(s.frame, 0);
    if (rc < 0)
        throw cannotOpen(rc);
    s.stream = avformat_new_stream(s.format, nullptr);
    if (!s.stream)
        throw cannotOpen(AVERROR(ENOMEM));
    s.stream->time_base = s.codec->time_base;
    if ((rc = avcodec_parameters_from_context(s.stream->codecpar, s.codec)) < 0)
        throw cannotOpen(rc);
    // Only now that the format is known to work is the old file given up, and only a file: a folder stays.
    const QFileInfo existing(path);
    // isSymLink() adds links whose target is missing or is a folder; the link is removed, not its
    // target.
    if (existing.isFile() || existing.isSymLink())
        QFile::remove(path);
    if ((rc = avio_open(&s.format->pb, name.constData(), AVIO_FLAG_WRITE)) < 0)
        throw cannotOpen(rc);
    if ((rc = avformat_write_header(s.format, nullptr)) < 0)
        throw cannotOpen(rc);
}

AudioFileWriter::~AudioFileWriter()
{
    if (!state_->finished) {
        try {
            finish();
        } catch (const AudioIOError&) {
            // The caller gave up on this file; what reached it stays.
        }
    }
}

// 150000 frames are converted as 65536, 65536 and 18928. With a frame size of 1024 the first two
// pieces empty the queue again, while the last yields 18 encoder frames and leaves 496 samples per
// channel queued for the next write() or finish().
void AudioFileWriter::write(const float* interleaved, std::int64_t frames)
{
    State& s = *state_;
    if (s.finished)
        throw AudioIOError::unsupported(QStringLiteral("writer already finished"));
    constexpr std::int64_t piece = 65536;
    std::uint8_t** converted = nullptr;
    s.check(av_samples_alloc_array_and_samples(&converted, nullptr, s.channels, int(piece), s.codec->sample_fmt, 0));
    // Two allocations are released: the block with all samples, which converted[0] points to, and
    // the array of plane pointers.
    const auto release = qScopeGuard([&] {
        av_freep(&converted[0]);
        av_freep(&converted);
    });
    for (std::int64_t done = 0; done < frames; done += piece) {
        const int count = int(std::min(piece, frames - done));
        const auto* input = reinterpret_cast<const std::uint8_t*>(interleaved + done * s.channels);
        const int produced = swr_convert(s.fromFloat, converted, count, &input, count);
        s.check(produced);
        if (av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(converted), produced) < produced)
            s.check(AVERROR(ENOMEM));
        while (av_audio_fifo_size(s.fifo) >= s.frameSize)
            s.encode(s.frameSize);
    }
}

void AudioFileWriter::finish()
{
    State& s = *state_;
    if (s.finished)
        return;
    // Set before the work, so that a failure below is not followed by a second attempt from the
    // destructor.
    s.finished = true;
    // The order matters: the queued remainder, then a null frame that makes the encoder release
    // its delayed packets, then the trailer, which must follow all packets. Closing comes last
    // because it flushes buffered output and can still fail.
    if (const int left = av_audio_fifo_size(s.fifo); left > 0)
        s.encode(left);
    s.check(avcodec_send_frame(s.codec, nullptr));
    s.drainPackets();
    s.check(av_write_trailer(s.format));
    s.check(avio_closep(&s.format->pb));
}

} // namespace kvt
