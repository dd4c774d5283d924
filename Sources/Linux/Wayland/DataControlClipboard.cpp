/*
 * Talks to the compositor over a Wayland connection of its own, driven from Qt's event loop by a
 * socket notifier. Events arrive in the static callbacks of Listeners: an offer is announced, its
 * formats follow, and then it becomes the selection, which raises the change count. Reading asks
 * the current offer to write into a pipe; setting creates a source whose bytes stay in sources_
 * until the compositor cancels it. While ownSource_ is set, answers come from memory instead of
 * the offer. Saves and outgoing writes run on transfers_, but text reads its pipe on the calling
 * thread.
 */
#include "Linux/Wayland/DataControlClipboard.h"

#include "Linux/Wayland/ClipboardTransfer.h"

#include "data-control-client.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace zindle {
namespace {

// A global may not be bound above the version the compositor advertises. Version 1 is always
// within that, so global can ignore the advertised number.
constexpr uint32_t seatVersion = 1;
constexpr uint32_t managerVersion = 1;

using namespace ClipboardTransfer;

} // namespace

// Nested in the class so that plain C callbacks can reach its private members; the data pointer is
// the clipboard object given when each listener was added.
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
        // The subscript is there for its side effect: it makes an entry even for an offer that
        // never names a format, so the destructor finds it.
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
        // With no device, offer returns false and restore no longer sets a selection.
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
    clipboard->transfers_.post(&ClipboardTransfer::ignoreBrokenPipes);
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
    // The round trip runs global for each advertised interface before it returns, so a pointer
    // still null here means that the compositor lacks it.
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
    // The notifier goes before the socket it watches is closed, and every protocol object before
    // the display it belongs to. The null checks matter because create also destroys an object
    // whose connect stopped halfway.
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
    // A display error is permanent, and a closed socket stays readable, so an enabled notifier
    // would keep firing.
    if (wl_display_dispatch(display_) < 0)
        notifier_->setEnabled(false);
}

void DataControlClipboard::flush() const
{
    wl_display_flush(display_);
}

void DataControlClipboard::selectionChanged(zwlr_data_control_offer_v1* offer)
{
    // The replaced offer is ours to destroy. The comparison keeps an offer that is announced again
    // from being destroyed while in use. A null offer means an empty clipboard, for which types
    // gives an empty list.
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
    // The order of textTypes decides, not that of the offer: if an app lists STRING before
    // UTF8_STRING, UTF8_STRING is still chosen.
    const auto type =
        std::ranges::find_if(textTypes, [&offered](const QString& name) { return offered.contains(name); });
    if (type == textTypes.end())
        return {};
    // Our own text must not be read through a pipe here: the event asking us to write it is
    // dispatched on this same thread, which would be stuck waiting for the bytes.
    if (ownSource_)
        return QString::fromUtf8(sources_.at(ownSource_)->bytesOf(*type));
    if (!offeredText_) {
        const int pipe = receive(*type);
        // Until flushed, the request sits in the client's buffer; the owner would not hear of it
        // and the read would run into its time-out.
        flush();
        const PipeReads read = readPipes({pipe}, textTimeoutMs);
        // A text cut short is not kept, so the next call asks the owner again.
        if (!read.complete())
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
    // The write end must be closed here once the request is made: while this process holds it
    // open, the reader would never see the end of the pipe.
    zwlr_data_control_offer_v1_receive(current_, type.toUtf8().constData(), pipe[1]);
    // The request holds a copy of the descriptor.
    ::close(pipe[1]);
    return pipe[0];
}

std::shared_ptr<const Clipboard::Contents> DataControlClipboard::save()
{
    if (ownSource_)
        return sources_.at(ownSource_);
    auto held = std::make_shared<HeldFormats>(types());
    std::vector<int> pipes;
    // Pipes are made in the order of the held types, since fill matches bytes to names by index
    // alone.
    for (const QString& type : held->types)
        pipes.push_back(receive(type));
    flush();
    // fill runs even when the owner stays silent, so whoever waits on the held formats is
    // released.
    transfers_.post([held, pipes = std::move(pipes)] { held->fill(readPipes(pipes, readTimeoutMs)); });
    return held;
}

void DataControlClipboard::restore(const std::shared_ptr<const Contents>& contents)
{
    auto held = std::dynamic_pointer_cast<const HeldFormats>(contents);
    if (!held)
        return;
    // The reads began at the save, before the paste, and have long ended but where the owner hangs: that waits here
    // for the rest of the silence that gives its formats up.
    held = held->whole();
    // Nothing can be given back whole, so the clipboard is emptied. The round trip lets the
    // compositor's answer arrive before the caller goes on.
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
    return offer(std::make_shared<HeldFormats>(text.toUtf8()));
}

bool DataControlClipboard::offer(std::shared_ptr<const HeldFormats> held)
{
    static const zwlr_data_control_source_v1_listener listener{&Listeners::send, &Listeners::cancelled};
    if (!device_)
        return false;
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager_);
    zwlr_data_control_source_v1_add_listener(source, &listener, this);
    for (const QString& type : held->types)
        zwlr_data_control_source_v1_offer(source, type.toUtf8().constData());
    // Stored before the round trip below, which may already dispatch a request for this source's
    // bytes. An earlier source keeps its entry until it is cancelled, so late requests for it are
    // still served.
    sources_.emplace(source, std::move(held));
    zwlr_data_control_device_v1_set_selection(device_, source);
    // Set before the round trip too: cancelling the previous source then finds a different
    // ownSource_ and leaves it alone, and whoever hears of the change reads the new formats.
    ownSource_ = source;
    // The change is counted when the compositor announces it: wait for that, so that a caller reads the count of
    // its own change on return.
    return wl_display_roundtrip(display_) >= 0;
}

void DataControlClipboard::sourceAsked(zwlr_data_control_source_v1* source, const char* type, int fd)
{
    const auto found = sources_.find(source);
    // The descriptor is ours on either path: closed here for an unknown source, otherwise by
    // writeAll.
    if (found == sources_.end()) {
        ::close(fd);
        return;
    }
    // The task shares ownership of the formats, so a source cancelled meanwhile still gets its
    // bytes written. The type is copied because the event's string does not outlast the callback.
    transfers_.post([held = found->second, type = QString::fromUtf8(type), fd] { writeAll(fd, held->bytesOf(type)); });
    if (source == ownSource_)
        Q_EMIT fetched();
}

void DataControlClipboard::sourceCancelled(zwlr_data_control_source_v1* source)
{
    sources_.erase(source);
    zwlr_data_control_source_v1_destroy(source);
    // If the current source is cancelled, types and text turn to the announced offer; if an older
    // one is, the newer stays in force.
    if (source == ownSource_)
        ownSource_ = nullptr;
}

} // namespace zindle
