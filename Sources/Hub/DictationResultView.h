#pragma once
// The result panel's content: a finished dictation that could not be put into the focused field, with a Copy
// button and a close button. Copying leaves the panel open; a failed copy offers a retry. Main thread.

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zindle {

class DictationResultView : public QWidget
{
    Q_OBJECT
public:
    DictationResultView();

    std::function<bool(const QString&)> copyText;
    std::function<void()> dismiss;

    // An empty text clears the panel.
    void show(const QString& text, const std::optional<QString>& reason);
    void copyResult();
    void closeResult();

    const QString& text() const { return text_; }
    QLabel* heading() const { return heading_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* closeButton() const { return close_; }
    QPlainTextEdit* body() const { return bodyText_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QLabel* heading_;
    QPlainTextEdit* bodyText_;
    QPushButton* copyButton_;
    QPushButton* close_;
};

} // namespace zindle
