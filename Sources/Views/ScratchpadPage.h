#pragma once
// The scratchpad page: one free text kept with the notes, typed or dictated into, saved 0.6 s after the last change,
// at "Save now" and when the page goes away (leaving it, closing the window, quitting), copied whole, and sent to the
// first three transforms. The page's only state is the pending save and whether the text changed since the last one;
// without a change, a save writes and says nothing.
// Main thread.

#include "Support/Async/Clock.h"

#include <QAbstractButton>
#include <QUuid>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;

namespace zindle {

class AppShared;
class Transforms;
class NotesLibrary;
class DictationSession;
class BrandButton;

class ScratchpadPage final : public QWidget
{
    Q_OBJECT
public:
    static constexpr Clock::Duration saveDelay{600};

    explicit ScratchpadPage(AppShared& app, DictationSession& session, NotesLibrary& library, Transforms& transforms,
        QWidget* parent = nullptr);
    ~ScratchpadPage() override;

    QPlainTextEdit* editor() const { return editor_; }
    QAbstractButton* dictateButton() const { return dictate_; }
    QLabel* storageLine() const { return storage_; }
    BrandButton* saveButton() const { return save_; }
    BrandButton* copyButton() const { return copy_; }
    // The buttons of the first three transforms, in the list's order.
    std::vector<BrandButton*> transformButtons() const;
    QWidget* progressRow() const { return progress_; }

    // Cancels the pending save and saves now.
    void saveNow();
    // The app was asked to quit, which hides no page first: a pending save is made before the app weighs what
    // quitting would lose.
    void saveBeforeQuitting();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleSave();
    void save();
    void refresh();
    void refreshTransforms();
    void showStoredText();

    AppShared& app_;
    DictationSession& session_;
    NotesLibrary& library_;
    Transforms& transforms_;
    QPlainTextEdit* editor_;
    QAbstractButton* dictate_;
    QLabel* storage_;
    BrandButton* save_;
    BrandButton* copy_;
    QHBoxLayout* transformRow_;
    std::vector<std::pair<QUuid, BrandButton*>> transformButtons_;
    QWidget* progress_;
    std::optional<Clock::TimerId> pending_;
    QString shown_;
    bool changed_ = false;
    bool showing_ = false;
};

} // namespace zindle
