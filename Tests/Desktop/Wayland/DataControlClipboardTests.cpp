// The clipboard on a KWin Wayland session, lent to a paste and given back while its owner lives in this very
// process: the owner can answer only when the main thread is free, so a save that waited for it would get nothing.

#include "Linux/Wayland/DataControlClipboard.h"

#include "Doubles/RunLoop.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

// One format of the clipboard as another app pastes it; `head` keeps only the first bytes and closes the pipe.
QByteArray pasted(const QString& type, const QString& head = QString())
{
    QProcess paste;
    paste.start(QStringLiteral("sh"),
        {QStringLiteral("-c"),
            QStringLiteral("wl-paste --no-newline --type '%1' %2")
                .arg(type, head.isEmpty() ? QString() : u"| "_s + head)});
    runUntil([&] { return paste.state() == QProcess::NotRunning; }, 30s);
    return paste.readAllStandardOutput();
}

TEST(DataControlClipboard, aSaveWaitsForNoOwnerAndTheGiveBackKeepsEveryFormat)
{
    const std::unique_ptr<DataControlClipboard> owner = DataControlClipboard::create();
    const std::unique_ptr<DataControlClipboard> lent = DataControlClipboard::create();
    ASSERT_TRUE(owner && lent) << "the compositor offers no data-control";
    // More than a pipe holds at once.
    const QString words = QStringLiteral("the user's words ✓ ").repeated(20000);
    ASSERT_TRUE(owner->setText(words));
    ASSERT_TRUE(runUntil([&] { return lent->types() == owner->types(); }));
    const QStringList types = lent->types();

    const std::shared_ptr<const Clipboard::Contents> saved = lent->save();
    ASSERT_TRUE(lent->setText(QStringLiteral("dictated")));
    EXPECT_EQ(pasted(QStringLiteral("text/plain")), QByteArrayLiteral("dictated"));
    lent->restore(saved);
    // A paster that stops reading early costs the writer nothing but that paste.
    EXPECT_EQ(pasted(QStringLiteral("UTF8_STRING"), QStringLiteral("head -c 3")), QByteArrayLiteral("the"));

    EXPECT_EQ(lent->types(), types);
    for (const QString& type : types) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_EQ(pasted(type), words.toUtf8());
    }
}

TEST(DataControlClipboard, readsTheTextThatAnotherAppCopied)
{
    const std::unique_ptr<DataControlClipboard> clipboard = DataControlClipboard::create();
    ASSERT_TRUE(clipboard) << "the compositor offers no data-control";
    const quint64 before = clipboard->changeCount();
    QProcess copy;
    copy.start(QStringLiteral("wl-copy"), {QStringLiteral("--type"), QStringLiteral("text/plain"), u"copied ✓"_s});
    ASSERT_TRUE(runUntil([&] { return clipboard->changeCount() > before && !clipboard->types().isEmpty(); }));
    EXPECT_EQ(clipboard->text(), u"copied ✓"_s);
    QProcess::execute(QStringLiteral("wl-copy"), {QStringLiteral("--clear")});
}

} // namespace
