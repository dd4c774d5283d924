// The real program on the headless desktop, driven through its accessibility tree as assistive technology would:
// finish the set-up sheet, add a dictionary word, quit, start again and find the word.

#include "Doubles/RunLoop.h"
#include "Linux/AtSpi/AtSpiAccessibility.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

Task<ElementRef> find(ElementRef element, QString name, int depth)
{
    if (!element || depth > 40)
        co_return nullptr;
    if (co_await element->name() == name)
        co_return element;
    for (ElementRef child : co_await element->children()) {
        if (ElementRef found = co_await find(child, name, depth + 1))
            co_return found;
    }
    co_return nullptr;
}

Task<bool> press(ElementRef element)
{
    const std::vector<QString> actions = co_await element->actions();
    if (actions.empty())
        co_return false;
    co_return co_await element->doAction(actions.front());
}

class Program
{
public:
    explicit Program(AtSpiAccessibility& accessibility) : accessibility_(accessibility)
    {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QStringLiteral(ZINDLE_PROGRAM), {});
    }
    ~Program() { quit(); }

    void quit()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process_.processId()), SIGTERM);
        process_.waitForFinished(10000);
    }

    // The element of that accessible name once the program shows it.
    ElementRef element(const QString& name)
    {
        ElementRef found;
        runUntil(
            [&] {
                ElementRef app = runTask(accessibility_.application(process_.processId()), 10s);
                found = runTask(find(app, name, 0), 20s);
                return found != nullptr;
            },
            60s);
        return found;
    }

    // The element as the tree holds it now, without waiting.
    ElementRef now(const QString& name)
    {
        ElementRef app = runTask(accessibility_.application(process_.processId()), 10s);
        return runTask(find(app, name, 0), 20s);
    }

    bool press(const QString& name)
    {
        ElementRef found = element(name);
        return found && runTask(testing::press(found), 10s);
    }

    bool running() const { return process_.state() == QProcess::Running; }

private:
    AtSpiAccessibility& accessibility_;
    QProcess process_;
};

TEST(MainWindowOnTheDesktop, FinishSetUpAddAWordAndAProjectAndFindThemAfterARestart)
{
    AtSpiAccessibility accessibility;
    ASSERT_TRUE(accessibility.isAvailable());
    {
        Program zindle(accessibility);
        // Each step is pressed on only once the sheet shows it.
        ASSERT_NE(zindle.element(QStringLiteral("Hey Zindle.")), nullptr);
        ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
        ASSERT_NE(zindle.element(QStringLiteral("Two things to allow.")), nullptr);
        ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
        ASSERT_NE(zindle.element(QStringLiteral("Where should your words be made?")), nullptr);
        ASSERT_TRUE(zindle.press(QStringLiteral("On this computer")));
        ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
        // The local route offers its models' download, which can wait.
        ASSERT_NE(zindle.element(QStringLiteral("Bring the models home.")), nullptr);
        ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
        ASSERT_TRUE(zindle.press(QStringLiteral("Start dictating")));

        ASSERT_TRUE(zindle.press(QStringLiteral("Personalise")));
        ASSERT_TRUE(zindle.press(QStringLiteral("Add word")));
        ElementRef word = zindle.element(QStringLiteral("Correct word or expanded phrase"));
        ASSERT_NE(word, nullptr);
        // The sheet puts the focus in the word field; the keyboard types into it.
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("xdotool"),
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Kelvatra")}),
            0);
        ASSERT_TRUE(runUntil([&] { return runTask(word->value(), 10s) == QStringLiteral("Kelvatra"); }, 20s));
        ASSERT_TRUE(zindle.press(QStringLiteral("Save")));
        ASSERT_NE(zindle.element(QStringLiteral("Kelvatra")), nullptr);

        ASSERT_TRUE(zindle.press(QStringLiteral("Library")));
        ASSERT_TRUE(zindle.press(QStringLiteral("Projects")));
        ASSERT_TRUE(zindle.press(QStringLiteral("New project")));
        ElementRef name = zindle.element(QStringLiteral("Project name"));
        ASSERT_NE(name, nullptr);
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                          QStringLiteral("Garden plans")}),
            0);
        ASSERT_TRUE(runUntil([&] { return runTask(name->value(), 10s) == QStringLiteral("Garden plans"); }, 20s));
        ASSERT_TRUE(zindle.press(QStringLiteral("Start project")));
        ASSERT_NE(zindle.element(QStringLiteral("Garden plans")), nullptr);
        zindle.quit();
    }
    Program again(accessibility);
    ASSERT_TRUE(again.press(QStringLiteral("Personalise")));
    EXPECT_NE(again.element(QStringLiteral("Kelvatra")), nullptr);
    ASSERT_TRUE(again.press(QStringLiteral("Library")));
    ASSERT_TRUE(again.press(QStringLiteral("Projects")));
    EXPECT_NE(again.element(QStringLiteral("Garden plans")), nullptr);
    // Set-up was finished: no sheet comes back.
    EXPECT_EQ(again.now(QStringLiteral("Continue")), nullptr);
}

} // namespace
} // namespace zindle::testing
