// The app in front on a KWin Wayland session, where only the accessibility bus says which it is: each change of the
// active window reaches the listeners, with the new app in front.

#include "Linux/Wayland/AtSpiRunningApps.h"

#include "Doubles/RunLoop.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

TEST(AtSpiRunningApps, seesTheFocusMoveBetweenTwoApps)
{
    const std::unique_ptr<AtSpiRunningApps> apps = AtSpiRunningApps::create();
    ASSERT_TRUE(apps) << "no accessibility bus";
    std::vector<qint64> fronts; // the app in front at each change
    QObject::connect(apps.get(), &RunningApps::frontmostChanged, apps.get(),
        [&] { fronts.push_back(apps->frontmost().value_or(RunningApp{}).pid); });
    const auto cameToTheFront = [&](const QProcess& app) {
        return runUntil([&] { return !fronts.empty() && fronts.back() == app.processId(); }, 60s);
    };

    QTemporaryDir folder;
    QProcess editor;
    editor.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), folder.filePath(u"note.txt"_s)});
    ASSERT_TRUE(cameToTheFront(editor));
    QProcess field;
    field.start(QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), QStringList());
    ASSERT_TRUE(cameToTheFront(field));
    // The field's window closes, and the compositor gives the editor the focus again.
    field.kill();
    field.waitForFinished(5000);
    EXPECT_TRUE(cameToTheFront(editor));
    editor.kill();
    editor.waitForFinished(5000);
}

} // namespace
