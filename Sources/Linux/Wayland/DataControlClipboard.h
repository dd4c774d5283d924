#pragma once
// The clipboard on Wayland, where an app that has no focus can neither set it nor read it through its toolkit: a
// connection of our own to the compositor, and its data-control protocol, which serves a clipboard to a client
// without a window. Reading another app's data waits for it a short time at most; what Zindle set is answered
// from memory. Each fetch of what Zindle set is reported. Main thread.

#include "Platform/Clipboard.h"

#include <QByteArray>

#include <map>
#include <memory>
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
    using Formats = std::vector<std::pair<QString, QByteArray>>;
    struct Listeners;

    DataControlClipboard() = default;
    bool connect();
    void readEvents();
    void flush() const;
    // Offers `formats` as the clipboard's; false when the compositor is gone.
    bool offer(Formats formats);
    QByteArray read(const QString& type) const;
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
    std::map<zwlr_data_control_source_v1*, Formats> sources_; // ours, until replaced
    zwlr_data_control_source_v1* ownSource_ = nullptr; // the clipboard's, when it is ours
    quint64 changes_ = 0;
};

} // namespace zindle
