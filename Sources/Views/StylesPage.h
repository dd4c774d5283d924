#pragma once
// The styles page: the tone of the next dictation, the punctuation style of each kind of app with a sample of each,
// the cleanup switches, and the apps the user has put into a kind by hand. The kind being edited and the typed app
// id are the page's own and start afresh with each page; everything else is the app's. Main thread.

#include "Core/WritingStyle.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <map>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zindle {

class AppShared;
class BrandButton;
class SegmentedPicker;
class StyleCard;
class SwitchRow;

class StylesPage final : public QWidget
{
    Q_OBJECT
public:
    explicit StylesPage(AppShared& app, QWidget* parent = nullptr);

    // "Personal messages", "Work messages", "Email", "Other".
    static QString categoryLabel(WritingCategory category);

    SegmentedPicker* tonePicker() const { return tone_; }
    QLabel* toneExplanation() const { return explanation_; }
    SegmentedPicker* categoryPicker() const { return category_; }
    StyleCard* styleCard(WritingStyle style) const { return cards_.at(size_t(style)); }
    SwitchRow* cleanupSwitch() const { return switches_[0]; }
    SwitchRow* backtrackSwitch() const { return switches_[1]; }
    SwitchRow* listsSwitch() const { return switches_[2]; }
    QLabel* overrideHeading() const { return overrideHeading_; }
    QLineEdit* appField() const { return appField_; }
    BrandButton* assignButton() const { return assign_; }
    // The overrides listed, in order: each app id with its category's label.
    std::vector<std::pair<QString, QString>> overrides() const;
    // The "Remove" button of a listed app id, or nothing.
    QAbstractButton* removeButton(const QString& appID) const;

private:
    struct OverrideRow
    {
        QWidget* row = nullptr;
        QLabel* id = nullptr;
        QLabel* category = nullptr;
        QAbstractButton* remove = nullptr;
    };

    QWidget* makeCleanupCard();
    QWidget* makeOverrideCard();
    void chooseStyle(WritingStyle style);
    void assign();
    void removeOverride(const QString& appID);
    void refresh();
    void refreshOverrides();

    AppShared& app_;
    WritingCategory editing_ = WritingCategory::personal;
    SegmentedPicker* tone_;
    QLabel* explanation_;
    SegmentedPicker* category_;
    std::array<StyleCard*, 3> cards_{};
    std::array<SwitchRow*, 3> switches_{};
    QLabel* overrideHeading_ = nullptr;
    QLineEdit* appField_ = nullptr;
    BrandButton* assign_ = nullptr;
    QVBoxLayout* overrideList_ = nullptr;
    std::map<QString, OverrideRow> overrideRows_;
};

// One style as a card: its title, what it does and the sample sentence written in it; the selected card carries a
// check mark and an accent border. Clicking it (or Space) chooses the style for the kind being edited.
class StyleCard final : public QAbstractButton
{
    Q_OBJECT
public:
    StyleCard(const QString& title, const QString& description, const QString& sample, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    QString sample() const;

protected:
    void paintEvent(QPaintEvent*) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QWidget* check_;
    QLabel* sample_;
    bool selected_ = false;
};

} // namespace zindle
