/*
 * Checks how an app's command line is split into arguments and how apps are looked up by desktop
 * id and by window class. The lookup test writes entries into two temporary data folders and
 * points XDG_DATA_HOME and XDG_DATA_DIRS at them, so both variables have to be set before the
 * first lookup. They belong to the whole process, so the test unsets them at its end.
 */
#include "Linux/Xdg/DesktopEntries.h"

#include "Support/Files/Files.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace zindle;

TEST(DesktopEntries, SplitsExecByItsQuotingRulesAndDropsFieldCodes)
{
    // Each expected list leaves out field codes such as %U, while the doubled %% stands for one
    // percent sign: 100%% gives 100%. Blank input gives an empty list, not one empty argument.
    const struct
    {
        const char* exec;
        QStringList arguments;
    } cases[] = {
        {"mousepad %U", {QStringLiteral("mousepad")}},
        {"firefox-esr --new-window %u", {QStringLiteral("firefox-esr"), QStringLiteral("--new-window")}},
        {R"("/opt/My App/run" --title "a \"b\"" 100%%)",
            {QStringLiteral("/opt/My App/run"), QStringLiteral("--title"), QStringLiteral("a \"b\""),
                QStringLiteral("100%")}},
        {R"(sh -c "echo; rm -rf x")", {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo; rm -rf x")}},
        {"  ", {}},
    };
    for (const auto& example : cases)
        EXPECT_EQ(DesktopEntries::splitCommand(QString::fromUtf8(example.exec)), example.arguments) << example.exec;
}

TEST(DesktopEntries, FindsAppsByIdAndWindowClassWithTheFirstFolderWinning)
{
    TemporaryFolder home(QStringLiteral("entries-"));
    const QString data = home.filePath(QStringLiteral("data"));
    const QString system = home.filePath(QStringLiteral("system"));
    QDir().mkpath(data + QStringLiteral("/applications/vendor"));
    QDir().mkpath(system + QStringLiteral("/applications"));
    const auto write = [](const QString& path, const char* text) { writeFileAtomically(path, QByteArray(text)); };
    // The action group has an Exec of its own, which must not replace the main one: the command
    // stays "editor", without --new.
    write(data + QStringLiteral("/applications/org.example.Editor.desktop"),
        "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %F\nStartupWMClass=Scribble\n"
        "[Desktop Action New]\nExec=editor --new\n");
    // The same id in the second folder, with another name and command, shows which folder won.
    write(system + QStringLiteral("/applications/org.example.Editor.desktop"),
        "[Desktop Entry]\nType=Application\nName=Old Editor\nExec=old-editor\n");
    // A subfolder becomes part of the id, joined by a dash: vendor/term.desktop is found as
    // vendor-term.desktop.
    write(data + QStringLiteral("/applications/vendor/term.desktop"),
        "[Desktop Entry]\nType=Application\nName=Term\nExec=term\nNoDisplay=true\n");
    write(
        system + QStringLiteral("/applications/link.desktop"), "[Desktop Entry]\nType=Link\nURL=https://example.org\n");
    qputenv("XDG_DATA_HOME", data.toUtf8());
    qputenv("XDG_DATA_DIRS", system.toUtf8());

    const auto editor = DesktopEntries::find(QStringLiteral("org.example.Editor.desktop"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->name, QStringLiteral("Editor"));
    EXPECT_EQ(editor->command, QStringList{QStringLiteral("editor")});

    const auto term = DesktopEntries::find(QStringLiteral("vendor-term.desktop"));
    ASSERT_TRUE(term);
    EXPECT_TRUE(term->hidden);
    EXPECT_FALSE(DesktopEntries::find(QStringLiteral("link.desktop")));

    // The class matches StartupWMClass whatever its case. A miss yields an empty entry, so the
    // comparison fails without reading an empty optional.
    EXPECT_EQ(DesktopEntries::forWindowClass(QStringLiteral("scribble")).value_or(DesktopEntry{}).id,
        QStringLiteral("org.example.Editor.desktop"));
    // This entry names no StartupWMClass and is hidden, yet its window is still matched to it.
    EXPECT_EQ(DesktopEntries::forWindowClass(QStringLiteral("Term")).value_or(DesktopEntry{}).id,
        QStringLiteral("vendor-term.desktop"));
    EXPECT_FALSE(DesktopEntries::forWindowClass(QStringLiteral("unknown")));
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
}
