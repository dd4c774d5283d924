#pragma once
// The CLIPBOARD selection (never PRIMARY), owned through Qt. X11 hands a selection's data over only when another app
// asks for it, so Zindle keeps the main loop turning while the text is leased, and reports each such fetch. What
// another app holds is read on a thread of our own (X11SelectionReader), never through Qt, which would wait five
// seconds on the main thread for an owner that does not answer: a text or its formats are waited for a tenth of a
// second at most and kept until the clipboard changes, and a save reads on while the paste goes on, its give-back
// waiting for what it read. Changes of owner are counted through XFixes on a connection of our own; our own changes
// are counted at once, when made, because the server tells of them only later and they must not look like a copy by
// the user. Qt gives what the clipboard holds to the desktop's clipboard manager when the app quits. Each request
// that another app makes of our data is logged (category zindle.clipboard, debug), which is how a paste that lost
// its text is traced. Main thread.

// Qt's headers before Xlib's, whose macros (None, KeyPress...) would break them.
#include "Platform/Clipboard.h"

#include <QAbstractNativeEventFilter>
#include <QSocketNotifier>

#include "Linux/X11/X11SelectionReader.h"
#include "Linux/X11/XConnection.h"

#include <memory>
#include <optional>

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
    void countChange();

    std::unique_ptr<XConnection> connection_;
    int xfixesEvent_;
    Atom clipboardAtom_;
    Window ownWindow_ = None;
    bool releasing_ = false; // we gave the clipboard up, and the server will tell of it
    mutable bool readingOurselves_ = false;
    quint64 changes_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Another app's text and formats, once read, until the clipboard changes; a read that was not answered in time
    // is waited for again at the next call rather than asked again behind itself.
    template <class T>
    struct Offered
    {
        std::optional<T> value;
        std::shared_ptr<const X11SelectionReader::Answer<T>> pending;
    };
    template <class T, class Read>
    static std::optional<T> offered(Offered<T>& offer, Read read);
    mutable Offered<QString> offeredText_;
    mutable Offered<QStringList> offeredTypes_;
    mutable X11SelectionReader reader_;
};

} // namespace zindle
