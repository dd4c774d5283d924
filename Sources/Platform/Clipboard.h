#pragma once
// The clipboard (on X11 the CLIPBOARD selection, never PRIMARY). Zindle puts text there to paste it, and puts back
// what the user had before, in all its formats. It also counts changes of owner, so the clipboard history can notice
// copies, and reports when another app fetches what Zindle put there, which is how a paste is acknowledged.
// Main thread.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace zindle {

class Clipboard : public QObject
{
    Q_OBJECT
public:
    // Every format the clipboard held at one moment, for putting back later.
    class Contents
    {
    public:
        virtual ~Contents() = default;
    };

    // The plain text the clipboard holds, empty when it holds none.
    virtual QString text() const = 0;
    // The formats its owner offers (on X11 the TARGETS), by which password managers mark what they copied.
    virtual QStringList types() const = 0;
    // Grows by one at each change of the clipboard's contents, ours included.
    virtual quint64 changeCount() const = 0;

    virtual std::shared_ptr<const Contents> save() = 0;
    virtual void restore(const std::shared_ptr<const Contents>& contents) = 0;

    // Takes the clipboard with `text`; `fetched` is emitted each time another app reads it. False when the
    // clipboard could not be taken.
    virtual bool setText(const QString& text) = 0;

Q_SIGNALS:
    void fetched();
    void changed();
};

} // namespace zindle
