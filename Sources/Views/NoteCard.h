#pragma once
// NoteCard: one saved dictation in the window, with where and when it was made, its text, its size and route, and
// the switch between the cleaned and the original wording, copy and delete. It updates in place when the library
// changes (the note, the projects, the copied flag) and keeps its own switch until it is destroyed. Main thread.

#include "Core/Transcript.h"

#include <QWidget>

class QLabel;
class QToolButton;
class QPushButton;

namespace zindle {

class NotesLibrary;
class ClampedLabel;
class BrandButton;
class SelectableText;

class NoteCard final : public QWidget
{
    Q_OBJECT
public:
    NoteCard(const Transcript& note, NotesLibrary& library, QWidget* parent = nullptr);

    const Transcript& note() const { return note_; }
    // A changed version of the same note (same id): shown without losing the switch.
    void setNote(const Transcript& note);
    bool showsOriginal() const { return original_; }

    SelectableText* body() const { return body_; }
    QPushButton* originalButton() const { return originalButton_; }
    BrandButton* copyButton() const { return copyButton_; }
    QToolButton* moreButton() const { return more_; }

private:
    void refresh();
    void refreshCopy();

    Transcript note_;
    NotesLibrary& library_;
    bool original_ = false;
    ClampedLabel* app_;
    ClampedLabel* project_;
    QLabel* date_;
    SelectableText* body_;
    QLabel* footer_;
    QPushButton* originalButton_;
    BrandButton* copyButton_;
    QToolButton* more_;
};

} // namespace zindle
