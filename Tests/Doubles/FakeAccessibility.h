#pragma once
// A desktop's accessibility trees in memory, and paste keys that record what they typed. A test builds apps and
// fields from FakeElement, names the focused one, and plays the apps' part: a field that takes an edit late, one
// that refuses it, an app that answers slowly. Main thread.

#include "Platform/Accessibility.h"
#include "Platform/PasteKeys.h"
#include "Support/Async/Clock.h"

#include <functional>
#include <map>

namespace zindle::testing {

class FakeElement final : public AccessibleElement, public std::enable_shared_from_this<FakeElement>
{
public:
    static std::shared_ptr<FakeElement> make(AccessibleRole role, qint64 pid, AccessibleStates states = {});
    // Adds `child` below this element and returns it.
    std::shared_ptr<FakeElement> add(std::shared_ptr<FakeElement> child);

    bool same(const AccessibleElement& other) const override { return this == &other; }
    Task<std::optional<qint64>> pid() override;
    Task<std::optional<AccessibleRole>> role() override;
    Task<QString> roleName() override;
    Task<std::optional<QString>> name() override;
    Task<std::optional<QString>> label() override;
    Task<std::optional<QString>> description() override;
    Task<std::optional<QString>> documentURL() override;
    Task<std::optional<AccessibleStates>> states() override;
    Task<ElementRef> parent() override;
    Task<std::vector<ElementRef>> children() override;
    Task<ElementRef> window() override;
    Task<ElementRef> focusedElement() override;
    Task<ElementRef> focusedWindow() override;
    Task<std::optional<QString>> value() override;
    Task<std::optional<TextRange>> selection() override;
    Task<std::optional<QString>> selectedText() override;
    Task<std::optional<QString>> text(TextRange range) override;
    Task<std::optional<bool>> canReplaceSelection() override;
    Task<EditOutcome> replaceSelection(QString text) override;
    Task<std::vector<QString>> actions() override;
    Task<bool> doAction(QString action) override;
    Task<bool> grabFocus() override;
    Task<bool> scrollPage(Qt::Orientation orientation, bool forward) override;

    // What the element answers; absent values read as absent.
    std::optional<qint64> processId;
    std::optional<AccessibleRole> kind;
    QString kindName;
    std::optional<QString> title;
    std::optional<QString> labelText; // label()
    std::optional<QString> descriptionText; // description()
    std::optional<QString> url; // documentURL()
    std::optional<AccessibleStates> stateSet;
    std::weak_ptr<FakeElement> up;
    std::vector<std::shared_ptr<FakeElement>> below;
    std::weak_ptr<FakeElement> focus; // its focusedElement()
    std::weak_ptr<FakeElement> activeWindow; // an app's focusedWindow()
    std::optional<QString> content;
    std::optional<TextRange> selected;
    std::optional<bool> editable; // canReplaceSelection()
    EditOutcome editOutcome = EditOutcome::done;
    bool editChangesText = true;
    Clock::Duration editShowsAfter{0}; // the new text reads back only this long after the edit
    Clock::Duration answerDelay{0}; // how long each call takes, as for a busy app
    std::vector<QString> edits;
    std::vector<QString> actionNames; // actions()
    std::function<bool(const QString&)> onAction; // plays doAction(); without it every action fails
    std::function<bool()> onGrabFocus; // plays grabFocus(); without it the element takes no focus
    std::function<bool(Qt::Orientation, bool forward)> onScrollPage; // plays scrollPage(); without it nothing scrolls
    int calls = 0;

private:
    Task<void> answer();
    // What `field` holds once the element has answered, as late as a busy app would.
    template <class T>
    Task<T> answered(T FakeElement::* field)
    {
        co_await answer();
        co_return this->*field;
    }

    std::optional<QString> editedContent_;
    Clock::TimePoint editVisibleAt_{};
};

class FakeAccessibility final : public Accessibility
{
public:
    bool isAvailable() const override { return available; }
    Task<ElementRef> application(qint64 pid) override;
    Task<ElementRef> focusedElement() override;
    Task<bool> wake(qint64 pid) override;

    bool available = true;
    std::map<qint64, std::shared_ptr<FakeElement>> apps;
    std::shared_ptr<FakeElement> systemFocus;
    std::vector<qint64> wakes;
};

class FakePasteKeys final : public PasteKeys
{
public:
    std::uint64_t modifierFlags() const override { return flags; }
    bool sendPaste(const PasteTarget& target) override;
    QString refusal() const override { return refusalSentence; }

    std::uint64_t flags = 0;
    bool accepts = true;
    QString refusalSentence; // the desktop's no, when it said one
    std::vector<PasteTarget> pastes;
    // Plays the target app's part when the keys arrive.
    std::function<void(const PasteTarget&)> onPaste;
};

} // namespace zindle::testing
