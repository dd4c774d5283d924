#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QScopedValueRollback>

#include "Linux/X11/X11Clipboard.h"

#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

#include <map>

namespace zindle {

// Reports each time another app asks for the data, which is how a paste shows that it arrived.
class FetchReportingMimeData final : public QMimeData
{
public:
    explicit FetchReportingMimeData(std::function<void()> onFetch) : onFetch_(std::move(onFetch)) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (onFetch_)
            onFetch_();
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::function<void()> onFetch_;
};

namespace {

Q_LOGGING_CATEGORY(clipboardLog, "zindle.clipboard")

// How long the main thread waits for another app's text or formats before it goes on without them.
constexpr std::chrono::milliseconds answerWait{100};

// Milliseconds on one monotonic clock, so that the log's requests and changes line up.
qint64 logTime()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

// What a clipboard owner answers about itself rather than about its data.
bool isBookkeeping(const QString& format)
{
    static const QStringList names{QStringLiteral("TARGETS"), QStringLiteral("TIMESTAMP"), QStringLiteral("MULTIPLE"),
        QStringLiteral("SAVE_TARGETS")};
    return names.contains(format);
}

// What the clipboard held: our own formats copied at once, or another app's as the reader gives them.
class SavedFormats final : public Clipboard::Contents
{
public:
    X11SelectionReader::Formats formats() const { return read ? read->whenGiven() : own; }

    X11SelectionReader::Formats own;
    std::shared_ptr<const X11SelectionReader::Answer<X11SelectionReader::Formats>> read;
};

QClipboard& clipboard()
{
    return *QGuiApplication::clipboard();
}

} // namespace

std::unique_ptr<X11Clipboard> X11Clipboard::create()
{
    auto connection = XConnection::open();
    if (!connection)
        return nullptr;
    int event = 0;
    int error = 0;
    if (!XFixesQueryExtension(connection->display(), &event, &error))
        return nullptr;
    return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::move(connection), event));
}

X11Clipboard::X11Clipboard(std::unique_ptr<XConnection> connection, int xfixesEvent)
    : connection_(std::move(connection)),
      xfixesEvent_(xfixesEvent),
      clipboardAtom_(XInternAtom(connection_->display(), "CLIPBOARD", False))
{
    XFixesSelectSelectionInput(connection_->display(), connection_->root(), clipboardAtom_,
        XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
            XFixesSelectionClientCloseNotifyMask);
    XFlush(connection_->display());
    notifier_ = std::make_unique<QSocketNotifier>(connection_->fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readServerEvents(); });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11Clipboard::~X11Clipboard()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

// Sees each request that Qt's connection gets for our data before Qt answers it, and only logs it.
bool X11Clipboard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!clipboardLog().isDebugEnabled() || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
    if (request->selection == clipboardAtom_) {
        qCDebug(clipboardLog).nospace() << logTime() << " ms: window " << Qt::hex << request->requestor << Qt::dec
                                        << " asks for " << atomName(request->target) << " (its time " << request->time
                                        << ")";
    }
    return false;
}

QString X11Clipboard::atomName(Atom atom) const
{
    char* name = XGetAtomName(connection_->display(), atom);
    const QString text = QString::fromLatin1(name ? name : "?");
    if (name)
        XFree(name);
    return text;
}

void X11Clipboard::readServerEvents()
{
    Display* display = connection_->display();
    while (!connection_->isLost() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != xfixesEvent_ + XFixesSelectionNotify)
            continue;
        const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notice.selection != clipboardAtom_)
            continue;
        // Our own change was counted when it was made.
        if (notice.subtype == XFixesSetSelectionOwnerNotify && notice.owner == ownWindow_ &&
            (ownWindow_ != None || std::exchange(releasing_, false)))
            continue;
        countChange();
        qCDebug(clipboardLog).nospace() << logTime() << " ms: the clipboard changed owner to window " << Qt::hex
                                        << notice.owner << Qt::dec << " (notice " << notice.subtype << ")";
        Q_EMIT changed();
    }
}

void X11Clipboard::countChange()
{
    ++changes_;
    offeredText_ = {};
    offeredTypes_ = {};
}

template <class T, class Read>
std::optional<T> X11Clipboard::offered(Offered<T>& offer, Read read)
{
    if (!offer.value) {
        if (!offer.pending)
            offer.pending = read();
        offer.value = offer.pending->within(answerWait);
        if (offer.value)
            offer.pending.reset();
    }
    return offer.value;
}

QString X11Clipboard::text() const
{
    if (clipboard().ownsClipboard()) {
        // Reading our own data must not look like another app's fetch.
        const QScopedValueRollback reading(readingOurselves_, true);
        return clipboard().text(QClipboard::Clipboard);
    }
    const std::optional<QString> text = offered(offeredText_, [this] { return reader_.text(); });
    if (!text)
        qCDebug(clipboardLog).nospace() << logTime() << " ms: the clipboard's owner did not give its text in time";
    return text.value_or(QString());
}

QStringList X11Clipboard::types() const
{
    if (clipboard().ownsClipboard()) {
        const QScopedValueRollback reading(readingOurselves_, true);
        const QMimeData* data = clipboard().mimeData(QClipboard::Clipboard);
        QStringList formats = data ? data->formats() : QStringList();
        formats.removeIf(isBookkeeping);
        return formats;
    }
    QStringList types = offered(offeredTypes_, [this] { return reader_.targets(); }).value_or(QStringList());
    types.removeIf(isBookkeeping);
    return types;
}

std::shared_ptr<const Clipboard::Contents> X11Clipboard::save()
{
    auto saved = std::make_shared<SavedFormats>();
    if (!clipboard().ownsClipboard()) {
        saved->read = reader_.formats(XGetSelectionOwner(connection_->display(), clipboardAtom_));
        return saved;
    }
    const QMimeData* data = clipboard().mimeData(QClipboard::Clipboard);
    if (!data)
        return saved;
    // A copy of the data, not of the pointer: Qt replaces what it points to when the clipboard changes.
    for (const QString& format : data->formats()) {
        if (!isBookkeeping(format))
            saved->own.emplace_back(format, data->data(format));
    }
    return saved;
}

void X11Clipboard::restore(const std::shared_ptr<const Contents>& contents)
{
    const X11SelectionReader::Formats formats = static_cast<const SavedFormats&>(*contents).formats();
    if (formats.empty()) {
        // An empty clipboard had no owner; giving ours up puts it back that way.
        releasing_ = clipboard().ownsClipboard();
        clipboard().clear(QClipboard::Clipboard);
        ownWindow_ = None;
        qCDebug(clipboardLog).nospace() << logTime() << " ms: gave back an empty clipboard";
        countChange();
        Q_EMIT changed();
        return;
    }
    auto* data = new FetchReportingMimeData(nullptr);
    for (const auto& [format, bytes] : formats)
        data->setData(format, bytes);
    take(data);
    qCDebug(clipboardLog).nospace() << logTime() << " ms: gave back " << formats.size() << " saved formats";
}

bool X11Clipboard::setText(const QString& text)
{
    auto* data = new FetchReportingMimeData([this] {
        if (!readingOurselves_)
            Q_EMIT fetched();
    });
    data->setText(text);
    const bool taken = take(data);
    qCDebug(clipboardLog).nospace() << logTime() << " ms: took the clipboard for a text" << (taken ? "" : ", in vain");
    return taken;
}

bool X11Clipboard::take(FetchReportingMimeData* data)
{
    clipboard().setMimeData(data, QClipboard::Clipboard);
    // Qt sets the owner and asks the server for it before it returns, so the answer here is already ours.
    ownWindow_ = XGetSelectionOwner(connection_->display(), clipboardAtom_);
    countChange();
    Q_EMIT changed();
    // Waiting for that answer, Xlib read the server's notice of our change into its queue, where the socket's
    // notifier cannot see it; unread, it would come out at the next notice, after our window had given the
    // clipboard up, and count as another app's copy.
    readServerEvents();
    return clipboard().ownsClipboard();
}

} // namespace zindle
