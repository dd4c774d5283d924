/*
 * Connects the file dump to the desktop through Qt: opening goes to QDesktopServices, and the rest
 * goes through one helper that finds the clipboard. Copied files are written in two formats and
 * read from either.
 */
#include "Commands/Files/FileDesktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

const QString gnomeCopiedFiles = u"x-special/gnome-copied-files"_s;

// QClipboard needs a QGuiApplication. Under a plain QCoreApplication, or none, this gives null,
// and the callers report an empty clipboard or false.
QClipboard* clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

bool QtFileDesktop::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

QList<QUrl> QtFileDesktop::fileURLs() const
{
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data)
        return {};
    QList<QUrl> urls = data->urls();
    // The GNOME format is read only when the standard list is empty, so files offered in both
    // formats are not listed twice.
    if (urls.isEmpty() && data->hasFormat(gnomeCopiedFiles)) {
        // "copy\nfile:///a\nfile:///b": the first line says copy or cut.
        const QList<QByteArray> lines = data->data(gnomeCopiedFiles).split('\n');
        for (qsizetype index = 1; index < lines.size(); ++index) {
            if (!lines[index].trimmed().isEmpty())
                urls.append(QUrl::fromEncoded(lines[index].trimmed()));
        }
    }
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

bool QtFileDesktop::setFileURL(const QUrl& url)
{
    QClipboard* board = clipboard();
    if (!board)
        return false;
    auto* data = new QMimeData;
    data->setUrls({url});
    data->setData(gnomeCopiedFiles, "copy\n" + url.toEncoded());
    // The clipboard takes ownership of the data, so it must not be deleted here.
    board->setMimeData(data, QClipboard::Clipboard);
    return true;
}

bool QtFileDesktop::setText(const QString& text)
{
    QClipboard* board = clipboard();
    if (!board)
        return false;
    board->setText(text, QClipboard::Clipboard);
    return true;
}

} // namespace zindle
