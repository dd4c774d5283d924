#pragma once
// The CLIPBOARD selection (never PRIMARY), owned through Qt. X11 hands a selection's data over only when another app
// asks for it, so Zindle keeps the main loop turning while the text is leased, and reports each such fetch. Changes
// of owner are counted through XFixes on a connection of our own; our own changes are counted at once, when made,
// because the server tells of them only later and they must not look like a copy by the user. Qt gives what the
// clipboard holds to the desktop's clipboard manager when the app quits. Each request that another app makes of our
// data is logged (category zindle.clipboard, debug), which is how a paste that lost its text is traced. Main thread.

// Qt's headers before Xlib's, whose macros (None, KeyPress...) would break them.
#include "Platform/Clipboard.h"

#include <QAbstractNativeEventFilter>
#include <QSocketNotifier>

#include "Linux/X11/XConnection.h"

#include <memory>

namespace zindle {

class X11Clipboard final : public Clipboard, private QAbstractNativeEventFilter
{
public:
    // Nothing when there is no X display.
    static std::unique_ptr<X11Clipboard> create();
    ~X11Clipboard() override;

    QString text() const override;
    QStringList types() const override;
    quint64 changeCount() const override { return changes_; }
    std::shared_ptr<const Contents> save() override;
    void restore(const std::shared_ptr<const Contents>& contents) override;
    bool setText(const QString& text) override;

private:
    X11Clipboard(std::unique_ptr<XConnection> connection, int xfixesEvent);
    bool take(class FetchReportingMimeData* data);
    void readServerEvents();
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    QString atomName(Atom atom) const;

    std::unique_ptr<XConnection> connection_;
    int xfixesEvent_;
    Atom clipboardAtom_;
    Window ownWindow_ = None;
    bool releasing_ = false; // we gave the clipboard up, and the server will tell of it
    mutable bool readingOurselves_ = false;
    quint64 changes_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace zindle
