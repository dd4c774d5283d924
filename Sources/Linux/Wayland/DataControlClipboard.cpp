#include "Linux/Wayland/DataControlClipboard.h"

#include "data-control-client.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace zindle {
namespace {

// How long an app may leave a pipe silent before the rest of what it sends is given up: a save waits so long on
// its own thread, a paste's reader as long for what Zindle writes, and a text asked for on the main thread far less.
constexpr int readTimeoutMs = 500;
constexpr int writeTimeoutMs = 2000;
constexpr int textTimeoutMs = 100;
constexpr uint32_t seatVersion = 1;
constexpr uint32_t managerVersion = 1;

// The names of plain text, the first the one asked for.
const QStringList textTypes{QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("UTF8_STRING"),
    QStringLiteral("text/plain"), QStringLiteral("STRING"), QStringLiteral("TEXT")};

struct PipeReads
{
    std::vector<QByteArray> data;
    bool complete = true; // every pipe was read to its end
};

// Reads every pipe to its end, all at once, until none has sent anything for `timeoutMs`; closes them.
PipeReads readPipes(const std::vector<int>& fds, int timeoutMs)
{
    PipeReads reads{std::vector<QByteArray>(fds.size()), true};
    std::vector<pollfd> pipes;
    for (int fd : fds)
        pipes.push_back({fd, POLLIN, 0});
    const auto open = [&pipes] { return std::ranges::any_of(pipes, [](const pollfd& pipe) { return pipe.fd >= 0; }); };
    char buffer[65536];
    while (open()) {
        const int ready = ::poll(pipes.data(), nfds_t(pipes.size()), timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        for (std::size_t index = 0; index < pipes.size(); ++index) {
            if (pipes[index].fd < 0 || pipes[index].revents == 0)
                continue;
            const ssize_t count = ::read(pipes[index].fd, buffer, sizeof buffer);
            if (count > 0)
                reads.data[index].append(buffer, count);
            else if (count == 0 || (errno != EINTR && errno != EAGAIN))
                ::close(std::exchange(pipes[index].fd, -1));
        }
    }
    for (const pollfd& pipe : pipes) {
        if (pipe.fd >= 0) {
            reads.complete = false;
            ::close(pipe.fd);
        }
    }
    return reads;
}

// Writes all of `data` and closes the pipe; gives up when the reader went away or read nothing for a while.
void writeAll(int fd, const QByteArray& data)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t count = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (count > 0) {
            written += count;
            continue;
        }
        pollfd ready{fd, POLLOUT, 0};
        if (count < 0 && errno != EINTR && (errno != EAGAIN || ::poll(&ready, 1, writeTimeoutMs) <= 0))
            break;
    }
    ::close(fd);
}

} // namespace

// A clipboard's formats: their names at once, their bytes once they have been read, which may be later and on the
// transfer thread. Whoever asks for the bytes before then waits for them.
class DataControlClipboard::Held final : public Clipboard::Contents
{
public:
    explicit Held(QStringList types) : types(std::move(types)) {}
    explicit Held(const QByteArray& text) : types(textTypes), bytes_(std::vector<QByteArray>(textTypes.size(), text)) {}

    void fill(std::vector<QByteArray> bytes)
    {
        {
            const std::lock_guard lock(mutex_);
            bytes_ = std::move(bytes);
        }
        filled_.notify_all();
    }

    QByteArray bytesOf(const QString& type) const
    {
        const qsizetype index = types.indexOf(type);
        std::unique_lock lock(mutex_);
        filled_.wait(lock, [this] { return bytes_.has_value(); });
        return index >= 0 && std::size_t(index) < bytes_->size() ? (*bytes_)[std::size_t(index)] : QByteArray();
    }

    const QStringList types;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable filled_;
    std::optional<std::vector<QByteArray>> bytes_;
};

struct DataControlClipboard::Listeners
{
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto* self = static_cast<DataControlClipboard*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_)
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, seatVersion));
        else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
            self->manager_ = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, managerVersion));
    }
    static void globalRemoved(void*, wl_registry*, uint32_t) {}

    static void offerType(void* data, zwlr_data_control_offer_v1* offer, const char* type)
    {
        static_cast<DataControlClipboard*>(data)->offers_[offer].append(QString::fromUtf8(type));
    }
    static void dataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        static const zwlr_data_control_offer_v1_listener listener{&offerType};
        auto* self = static_cast<DataControlClipboard*>(data);
        self->offers_[offer];
        zwlr_data_control_offer_v1_add_listener(offer, &listener, self);
    }
    static void selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        static_cast<DataControlClipboard*>(data)->selectionChanged(offer);
    }
    static void finished(void* data, zwlr_data_control_device_v1* device)
    {
        auto* self = static_cast<DataControlClipboard*>(data);
        zwlr_data_control_device_v1_destroy(device);
        self->device_ = nullptr;
    }
    // The primary selection is not the clipboard; its offers are let go at once.
    static void primarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        auto* self = static_cast<DataControlClipboard*>(data);
        if (offer && offer != self->current_) {
            self->offers_.erase(offer);
            zwlr_data_control_offer_v1_destroy(offer);
        }
    }

    static void send(void* data, zwlr_data_control_source_v1* source, const char* type, int fd)
    {
        static_cast<DataControlClipboard*>(data)->sourceAsked(source, type, fd);
    }
    static void cancelled(void* data, zwlr_data_control_source_v1* source)
    {
        static_cast<DataControlClipboard*>(data)->sourceCancelled(source);
    }
};

std::unique_ptr<DataControlClipboard> DataControlClipboard::create()
{
    std::unique_ptr<DataControlClipboard> clipboard(new DataControlClipboard);
    if (!clipboard->connect())
        return nullptr;
    // An app that closes its end of a pipe before it has read everything must not end the program: on the thread
    // that writes, that write only fails.
    clipboard->transfers_.post([] {
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
    });
    return clipboard;
}

bool DataControlClipboard::connect()
{
    static const wl_registry_listener registryListener{&Listeners::global, &Listeners::globalRemoved};
    static const zwlr_data_control_device_v1_listener deviceListener{
        &Listeners::dataOffer, &Listeners::selection, &Listeners::finished, &Listeners::primarySelection};
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return false;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    wl_display_roundtrip(display_);
    if (!seat_ || !manager_)
        return false;
    device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
    zwlr_data_control_device_v1_add_listener(device_, &deviceListener, this);
    // The first selection event, which says what the clipboard holds now, comes in with the others: the compositor
    // may take its time over it.
    flush();
    notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    return true;
}

DataControlClipboard::~DataControlClipboard()
{
    notifier_.reset();
    for (auto& [offer, types] : offers_)
        zwlr_data_control_offer_v1_destroy(offer);
    for (auto& [source, formats] : sources_)
        zwlr_data_control_source_v1_destroy(source);
    if (device_)
        zwlr_data_control_device_v1_destroy(device_);
    if (manager_)
        zwlr_data_control_manager_v1_destroy(manager_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (registry_)
        wl_registry_destroy(registry_);
    if (display_)
        wl_display_disconnect(display_);
}

void DataControlClipboard::readEvents()
{
    if (wl_display_dispatch(display_) < 0)
        notifier_->setEnabled(false);
}

void DataControlClipboard::flush() const
{
    wl_display_flush(display_);
}

void DataControlClipboard::selectionChanged(zwlr_data_control_offer_v1* offer)
{
    if (current_ && current_ != offer) {
        offers_.erase(current_);
        zwlr_data_control_offer_v1_destroy(current_);
    }
    current_ = offer;
    offeredText_.reset();
    ++changes_;
    Q_EMIT changed();
}

QStringList DataControlClipboard::types() const
{
    if (ownSource_)
        return sources_.at(ownSource_)->types;
    const auto found = offers_.find(current_);
    return current_ && found != offers_.end() ? found->second : QStringList();
}

QString DataControlClipboard::text() const
{
    const QStringList offered = types();
    const auto type =
        std::ranges::find_if(textTypes, [&offered](const QString& name) { return offered.contains(name); });
    if (type == textTypes.end())
        return {};
    if (ownSource_)
        return QString::fromUtf8(sources_.at(ownSource_)->bytesOf(*type));
    if (!offeredText_) {
        const int pipe = receive(*type);
        flush();
        const PipeReads read = readPipes({pipe}, textTimeoutMs);
        if (!read.complete)
            return {};
        offeredText_ = QString::fromUtf8(read.data.front());
    }
    return *offeredText_;
}

int DataControlClipboard::receive(const QString& type) const
{
    int pipe[2];
    if (!current_ || ::pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    zwlr_data_control_offer_v1_receive(current_, type.toUtf8().constData(), pipe[1]);
    // The request holds a copy of the descriptor.
    ::close(pipe[1]);
    return pipe[0];
}

std::shared_ptr<const Clipboard::Contents> DataControlClipboard::save()
{
    if (ownSource_)
        return sources_.at(ownSource_);
    auto held = std::make_shared<Held>(types());
    std::vector<int> pipes;
    for (const QString& type : held->types)
        pipes.push_back(receive(type));
    flush();
    transfers_.post([held, pipes = std::move(pipes)] { held->fill(readPipes(pipes, readTimeoutMs).data); });
    return held;
}

void DataControlClipboard::restore(const std::shared_ptr<const Contents>& contents)
{
    auto held = std::dynamic_pointer_cast<const Held>(contents);
    if (!held)
        return;
    if (held->types.isEmpty()) {
        if (device_)
            zwlr_data_control_device_v1_set_selection(device_, nullptr);
        ownSource_ = nullptr;
        wl_display_roundtrip(display_);
        return;
    }
    offer(std::move(held));
}

bool DataControlClipboard::setText(const QString& text)
{
    return offer(std::make_shared<Held>(text.toUtf8()));
}

bool DataControlClipboard::offer(std::shared_ptr<const Held> held)
{
    static const zwlr_data_control_source_v1_listener listener{&Listeners::send, &Listeners::cancelled};
    if (!device_)
        return false;
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager_);
    zwlr_data_control_source_v1_add_listener(source, &listener, this);
    for (const QString& type : held->types)
        zwlr_data_control_source_v1_offer(source, type.toUtf8().constData());
    sources_.emplace(source, std::move(held));
    zwlr_data_control_device_v1_set_selection(device_, source);
    ownSource_ = source;
    // The change is counted when the compositor announces it: wait for that, so that a caller reads the count of
    // its own change on return.
    return wl_display_roundtrip(display_) >= 0;
}

void DataControlClipboard::sourceAsked(zwlr_data_control_source_v1* source, const char* type, int fd)
{
    const auto found = sources_.find(source);
    if (found == sources_.end()) {
        ::close(fd);
        return;
    }
    transfers_.post([held = found->second, type = QString::fromUtf8(type), fd] { writeAll(fd, held->bytesOf(type)); });
    if (source == ownSource_)
        Q_EMIT fetched();
}

void DataControlClipboard::sourceCancelled(zwlr_data_control_source_v1* source)
{
    sources_.erase(source);
    zwlr_data_control_source_v1_destroy(source);
    if (source == ownSource_)
        ownSource_ = nullptr;
}

} // namespace zindle
