#pragma once
// A desktop of stand-ins for the insertion tests: one editor app in front with a focused text area, a browser
// beside it, and the TextInserter under test. Tasks run with the test clock, which moves only while they wait: the
// loop gets all the turns it has work for before the clock moves on.

#include "Insertion/TextInserter.h"

#include "Doubles/FakeAccessibility.h"
#include "Doubles/FakeDesktop.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <gtest/gtest.h>

namespace zindle::testing {

inline constexpr qint64 editorPid = 100;
inline constexpr qint64 browserPid = 200;

class InsertionFixture : public ::testing::Test
{
protected:
    InsertionFixture()
    {
        editorApp = RunningApp{editorPid, QStringLiteral("Mousepad"), QStringLiteral("org.xfce.mousepad.desktop"), 7};
        browserApp = RunningApp{browserPid, QStringLiteral("Chromium"), QStringLiteral("chromium.desktop"), 9};
        apps.apps = {editorApp, browserApp};
        apps.front = editorApp;

        editor = FakeElement::make(AccessibleRole::application, editorPid);
        window = editor->add(FakeElement::make(AccessibleRole::window, editorPid, AccessibleState::active));
        field = window->add(FakeElement::make(AccessibleRole::textArea, editorPid,
            AccessibleState::focused | AccessibleState::editable | AccessibleState::focusable));
        field->kindName = QStringLiteral("text");
        field->content = QStringLiteral("Hello world");
        field->selected = TextRange{5, 0};
        field->editable = true;
        editor->activeWindow = window;
        editor->focus = field;
        accessibility.apps[editorPid] = editor;
        accessibility.systemFocus = field;
    }

    // Runs the task to its end, moving the clock on whenever it waits; returns its value.
    template <class T>
    T run(Task<T> task, Clock::Duration step = std::chrono::milliseconds(5))
    {
        Spawned<T> spawned = spawn(std::move(task));
        for (int turn = 0; turn < 100000 && !spawned.isDone(); ++turn) {
            settle();
            if (!spawned.isDone())
                clock.advance(step);
        }
        EXPECT_TRUE(spawned.isDone()) << "the task did not end";
        return spawned.result();
    }

    // Lets background work (a paste's acknowledgement) go on for `duration` of the test clock.
    void letTimePass(Clock::Duration duration, Clock::Duration step = std::chrono::milliseconds(5))
    {
        for (Clock::Duration passed{0}; passed < duration; passed += step) {
            settle();
            clock.advance(step);
        }
        settle();
    }

    double elapsedMilliseconds(Clock::TimePoint since) const
    {
        return std::chrono::duration<double, std::milli>(clock.now() - since).count();
    }

    TestClock clock;
    FakeAccessibility accessibility;
    FakeRunningApps apps;
    FakeClipboard clipboard;
    FakePasteKeys keys;
    TextInserter inserter{{accessibility, apps, clipboard, keys}};
    RunningApp editorApp;
    RunningApp browserApp;
    std::shared_ptr<FakeElement> editor;
    std::shared_ptr<FakeElement> window;
    std::shared_ptr<FakeElement> field;
};

} // namespace zindle::testing
