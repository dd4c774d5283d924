#pragma once
// The window's views on the controller of Tests/AppStore: a store on stand-ins and the test clock, and notes to
// show.

#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/StoreFixture.h"

#include "Doubles/RunLoop.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>

namespace zindle::testing {

class ViewFixture : public StoreFixture
{
protected:
    ViewFixture() { makeStore(); }
    // A route change spawns the store's residency task for a later turn: let it run while the store still lives.
    ~ViewFixture() override
    {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    // Opens the notes as the app's start does: a key is made and nothing is stored yet.
    void startStore()
    {
        store->start();
        ASSERT_TRUE(runUntil([&] { return !store->keys().credentialsBusy; }));
        ASSERT_TRUE(store->library().historyAvailable());
    }

    // Makes every later write of the notes file fail: a folder stands where the file would be.
    void blockNotesFile() const
    {
        const QString path = folder.filePath(QStringLiteral("history.encrypted"));
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkdir(path));
    }

    static Transcript note(const QString& text, const QString& raw = {}, bool cleaned = false)
    {
        Transcript made;
        made.id = QUuid::createUuid();
        made.date = QDateTime(QDate(2026, 3, 4), QTime(9, 5), QTimeZone::utc());
        made.text = text;
        made.raw = raw.isEmpty() ? text : raw;
        made.cleaned = cleaned;
        made.appName = QStringLiteral("Mousepad");
        return made;
    }

    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

} // namespace zindle::testing
