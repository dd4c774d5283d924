#pragma once
// The stand-in editor that a dictation of the controller's tests goes into: Mousepad in front, its text area
// focused, empty and editable; and a second of tone that the stand-in microphone hears as speech.

#include "Doubles/FakeAccessibility.h"
#include "Doubles/FakeDesktop.h"

#include <cmath>
#include <memory>
#include <vector>

namespace zindle::testing {

// Puts the editor of process `pid` in front with its field focused, and returns the field.
inline std::shared_ptr<FakeElement> focusFakeEditor(FakeDesktop& fake, FakeAccessibility& accessibility, qint64 pid)
{
    const RunningApp editorApp{pid, QStringLiteral("Mousepad"), QStringLiteral("org.xfce.mousepad.desktop"), 7};
    fake.apps->apps = {editorApp};
    fake.apps->front = editorApp;
    auto editor = FakeElement::make(AccessibleRole::application, pid);
    auto window = editor->add(FakeElement::make(AccessibleRole::window, pid, AccessibleState::active));
    auto field = window->add(FakeElement::make(AccessibleRole::textArea, pid,
        AccessibleState::focused | AccessibleState::editable | AccessibleState::focusable));
    field->kindName = QStringLiteral("text");
    field->content = QString();
    field->selected = TextRange{0, 0};
    field->editable = true;
    editor->activeWindow = window;
    editor->focus = field;
    accessibility.apps[pid] = editor;
    accessibility.systemFocus = field;
    return field;
}

inline void speakForASecond(FakeMicrophone& microphone)
{
    std::vector<float> tone(16000);
    for (size_t index = 0; index < tone.size(); ++index)
        tone[index] = 0.3f * float(std::sin(double(index) * 0.05));
    microphone.speak(tone);
}

} // namespace zindle::testing
