#pragma once
// The dictionary page: the user's spellings and corrections, starred first and in name order, a search of both
// forms, the spoken "my email" address, and the earlier free-text vocabulary. New and changed entries go through
// DictionaryEditor, a window-modal sheet that keeps what was typed when the app refuses it. Main thread.

#include "Core/Personalization.h"

#include <QDialog>
#include <QWidget>

#include <map>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zindle {

class AppShared;
class BrandButton;
class SwitchRow;

class DictionaryEditor final : public QDialog
{
    Q_OBJECT
public:
    DictionaryEditor(AppShared& app, DictionaryEntry entry, QWidget* parent = nullptr);

    QLineEdit* wordField() const { return word_; }
    QLineEdit* heardField() const { return heard_; }
    SwitchRow* starSwitch() const { return star_; }
    QLabel* errorLabel() const { return error_; }
    BrandButton* saveButton() const { return save_; }
    BrandButton* cancelButton() const { return cancel_; }

private:
    void save();

    AppShared& app_;
    DictionaryEntry entry_;
    QLineEdit* word_;
    QLineEdit* heard_;
    SwitchRow* star_;
    QLabel* error_;
    BrandButton* save_;
    BrandButton* cancel_;
};

class DictionaryPage final : public QWidget
{
    Q_OBJECT
public:
    explicit DictionaryPage(AppShared& app, QWidget* parent = nullptr);

    // The entries shown, in order: those that match the search, starred first, then by word.
    std::vector<DictionaryEntry> entries() const;

    BrandButton* addButton() const { return add_; }
    QLineEdit* searchField() const { return search_; }
    QLineEdit* emailField() const { return email_; }
    BrandButton* emailSave() const { return emailSave_; }
    BrandButton* emailRemove() const { return emailRemove_; }
    QLabel* emptyLine() const { return empty_; }
    // The row of an entry shown, or nothing.
    QWidget* row(const QUuid& id) const;
    DictionaryEditor* editor() const { return editor_; }
    void edit(const DictionaryEntry& entry);

private:
    QWidget* makeHero();
    QWidget* makeEmailCard();
    QWidget* makeRow(const DictionaryEntry& entry);
    void refreshList();
    void refreshEmail();
    void refreshVocabulary();

    AppShared& app_;
    BrandButton* add_;
    QLineEdit* search_;
    QLineEdit* email_ = nullptr;
    BrandButton* emailSave_ = nullptr;
    BrandButton* emailRemove_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QLabel* empty_ = nullptr;
    std::map<QUuid, QWidget*> rows_;
    std::vector<QWidget*> dividers_;
    QWidget* vocabulary_ = nullptr;
    QLabel* vocabularyText_ = nullptr;
    DictionaryEditor* editor_ = nullptr;
};

} // namespace zindle
