#pragma once
// What the file dump and the device commands need of the desktop's files: opening one with its default app, and
// the clipboard as a file manager sees it (copied files as text/uri-list and x-special/gnome-copied-files) or as
// plain text. QtFileDesktop is the real one; tests use their own. Main thread.

#include <QList>
#include <QUrl>

namespace zindle {

class FileDesktop
{
public:
    virtual ~FileDesktop() = default;

    // Opens a file or folder with the desktop's default app; false when the desktop refused.
    virtual bool open(const QUrl& url) = 0;
    // The file URLs on the clipboard, in order; empty when it holds none.
    virtual QList<QUrl> fileURLs() const = 0;
    // Puts one file on the clipboard, so that pasting in a file manager copies it.
    virtual bool setFileURL(const QUrl& url) = 0;
    virtual bool setText(const QString& text) = 0;
};

class QtFileDesktop final : public FileDesktop
{
public:
    bool open(const QUrl& url) override;
    QList<QUrl> fileURLs() const override;
    bool setFileURL(const QUrl& url) override;
    bool setText(const QString& text) override;
};

} // namespace zindle
