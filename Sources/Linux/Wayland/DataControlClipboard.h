#pragma once
// The clipboard on Wayland, where an app that has no focus can neither set it nor read it through its toolkit: a
// connection of our own to the compositor, and its data-control protocol, which serves a clipboard to a client
// without a window. What Zindle set is answered from memory. Another app's text is read when asked, waiting for it
// a tenth of a second at most, and kept until the clipboard changes; a save asks for every format at once and hands
// the reading to a thread of its own, so that neither it nor the give-back waits for the app, which delivers the
// formats as it can. Each fetch of what Zindle set is reported, and written on that thread too. Main thread.

#include "Platform/Clipboard.h"
#include "Support/Async/SerialWorker.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace zindle {

class HeldFormats;

class DataControlClipboard final : public Clipboard
{
    Q_OBJECT
public:
    // Nothing without a compositor that offers the protocol.
    static std::unique_ptr<DataControlClipboard> create();
    ~DataControlClipboard() override;

    QString text() const override;
    QStringList types() const override;
    quint64 changeCount() const override { return changes_; }
    std::shared_ptr<const Contents> save() override;
    void restore(const std::shared_ptr<const Contents>& contents) override;
    bool setText(const QString& text) override;

private:
    struct Listeners;

    DataControlClipboard() = default;
    bool connect();
    void readEvents();
    void flush() const;
    // Offers the held formats as the clipboard's; false when the compositor is gone.
    bool offer(std::shared_ptr<const HeldFormats> held);
    // The read end of a pipe on which the clipboard's owner writes that format, or -1.
    int receive(const QString& type) const;
    void selectionChanged(zwlr_data_control_offer_v1* offer);
    void sourceAsked(zwlr_data_control_source_v1* source, const char* type, int fd);
    void sourceCancelled(zwlr_data_control_source_v1* source);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    zwlr_data_control_device_v1* device_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<zwlr_data_control_offer_v1*, QStringList> offers_; // announced, with their formats
    zwlr_data_control_offer_v1* current_ = nullptr;
    std::map<zwlr_data_control_source_v1*, std::shared_ptr<const HeldFormats>> sources_; // ours, until replaced
    zwlr_data_control_source_v1* ownSource_ = nullptr; // the clipboard's, when it is ours
    mutable std::optional<QString> offeredText_; // another app's text, once read
    quint64 changes_ = 0;
    // Last, so that it finishes its reads and writes, which hold only their own data, before the rest goes.
    SerialWorker transfers_{QStringLiteral("Clipboard")};
};

} // namespace zindle
