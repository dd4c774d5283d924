#pragma once
// The transforms page: the transforms as cards (the first three with their Alt key), the switch of the
// selected-text shortcuts, a text to try a transform on, the run's progress or error, and the review of the last
// result beside its source, with copy, add to the scratchpad and, for a result that came from another app's
// selection, applying it there. TransformEditor is the sheet that creates, changes and deletes one transform.
// Everything but the draft and the open editor is the app's. Main thread.

#include "Core/Personalization.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zindle {

class AppShared;
class Transforms;
class NotesLibrary;
class BrandButton;
class SelectableText;
class SwitchRow;

class TransformEditor final : public QDialog
{
    Q_OBJECT
public:
    static constexpr qsizetype nameLimit = 60;
    static constexpr qsizetype instructionsLimit = 4000;

    TransformEditor(AppShared& app, TextTransform transform, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* instructionsField() const { return prompt_; }
    BrandButton* saveButton() const { return save_; }
    BrandButton* cancelButton() const { return cancel_; }
    // Absent for a transform that is not stored yet.
    QPushButton* deleteButton() const { return delete_; }

private:
    // The instructions as the user left them: the stored text until the user types, since the editor rewrites some
    // characters (a no-break space) and changed instructions are no longer a built-in transform's.
    QString instructions() const;
    void refreshSave();
    void save();
    void remove();

    AppShared& app_;
    TextTransform transform_;
    bool instructionsTyped_ = false;
    QLineEdit* name_;
    QPlainTextEdit* prompt_;
    BrandButton* save_;
    BrandButton* cancel_;
    QPushButton* delete_ = nullptr;
};

class TransformsPage final : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::size_t createLimit = 9;

    explicit TransformsPage(AppShared& app, NotesLibrary& library, Transforms& transforms, QWidget* parent = nullptr);

    // One transform's card.
    struct Card
    {
        QWidget* card = nullptr;
        QLabel* name = nullptr;
        QLabel* badge = nullptr;
        BrandButton* edit = nullptr;
        BrandButton* tryOn = nullptr;
    };
    // The cards in list order.
    const std::vector<std::pair<QUuid, Card>>& cards() const { return cards_; }

    SwitchRow* shortcutsSwitch() const { return shortcuts_; }
    BrandButton* createButton() const { return create_; }
    QPlainTextEdit* draftField() const { return draft_; }
    BrandButton* lastDictationButton() const { return lastDictation_; }
    QWidget* progressRow() const { return progress_; }
    QLabel* errorLine() const { return error_; }
    QWidget* review() const { return review_; }
    SelectableText* reviewSource() const { return source_; }
    SelectableText* reviewResult() const { return result_; }
    BrandButton* copyResultButton() const { return copyResult_; }
    BrandButton* copyOriginalButton() const { return copyOriginal_; }
    BrandButton* scratchpadButton() const { return scratchpad_; }
    BrandButton* applyButton() const { return apply_; }
    TransformEditor* editor() const { return editor_; }
    void edit(const TextTransform& transform);

private:
    QWidget* makeTryArea();
    QWidget* makeReview();
    Card makeCard(const TextTransform& transform);
    void refreshCards();
    void refreshRun();

    AppShared& app_;
    NotesLibrary& library_;
    Transforms& transforms_;
    SwitchRow* shortcuts_;
    QGridLayout* grid_;
    std::vector<std::pair<QUuid, Card>> cards_;
    BrandButton* create_;
    QPlainTextEdit* draft_ = nullptr;
    BrandButton* lastDictation_ = nullptr;
    QWidget* progress_;
    QLabel* error_;
    QWidget* review_;
    SelectableText* source_ = nullptr;
    SelectableText* result_ = nullptr;
    BrandButton* copyResult_ = nullptr;
    BrandButton* copyOriginal_ = nullptr;
    BrandButton* scratchpad_ = nullptr;
    BrandButton* apply_ = nullptr;
    // Cleared by Qt when the editor closes, and never written during the page's own destruction.
    QPointer<TransformEditor> editor_;
};

} // namespace zindle
