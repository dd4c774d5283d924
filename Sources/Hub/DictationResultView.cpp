/*
 * Shows one dictation text with a Copy and a close button, and leaves the copying and closing
 * themselves to the copyText and dismiss callbacks. show() stores the text and puts the labels
 * back to their starting state. copyResult() then changes those labels by what copyText returned,
 * and they stay that way until the next show() or copy.
 */
#include "Hub/DictationResultView.h"

#include "Hub/HubStyle.h"
#include "Kit/SymbolIcon.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace zindle {

DictationResultView::DictationResultView()
    : heading_(new QLabel(QStringLiteral("Ready to paste"), this)),
      bodyText_(new QPlainTextEdit(this)),
      copyButton_(new QPushButton(QStringLiteral("Copy"), this)),
      close_(new QPushButton(this))
{
    // The same 248 by 92 that HubGeometry::resultFrame() returns, so the two have to change
    // together.
    resize(248, 92);
    setAttribute(Qt::WA_TranslucentBackground);
    heading_->setTextFormat(Qt::PlainText);
    heading_->setFont(HubStyle::font(10, QFont::DemiBold));
    QPalette palette = heading_->palette();
    palette.setColor(QPalette::WindowText, HubStyle::accent());
    heading_->setPalette(palette);

    bodyText_->setReadOnly(true);
    // Nothing can be selected here, so copying goes through the button, which takes the whole
    // text.
    bodyText_->setTextInteractionFlags(Qt::NoTextInteraction);
    bodyText_->setFrameShape(QFrame::NoFrame);
    bodyText_->setFocusPolicy(Qt::NoFocus);
    bodyText_->setFont(HubStyle::font(12));
    bodyText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyText_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    bodyText_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: white; }"));
    bodyText_->document()->setDocumentMargin(3);
    bodyText_->viewport()->setAutoFillBackground(false);

    copyButton_->setFocusPolicy(Qt::NoFocus);
    copyButton_->setFont(HubStyle::font(10, QFont::Medium));
    copyButton_->setAccessibleName(QStringLiteral("Copy full dictation"));
    copyButton_->setStyleSheet(QStringLiteral("QPushButton { color: #7CC25B; background: rgba(124, 194, 91, 40);"
                                              " border: 1px solid rgba(124, 194, 91, 90); border-radius: 6px; }"
                                              "QPushButton:pressed { background: rgba(124, 194, 91, 80); }"));
    connect(copyButton_, &QPushButton::clicked, this, &DictationResultView::copyResult);

    close_->setFlat(true);
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setIcon(symbolIcon(QStringLiteral("xmark"), 12, HubStyle::accent()));
    close_->setAccessibleName(QStringLiteral("Dismiss dictation"));
    close_->setToolTip(QStringLiteral("Dismiss dictation"));
    close_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(close_, &QPushButton::clicked, this, &DictationResultView::closeResult);
    show(QString(), std::nullopt);
}

// Fills the panel without making it visible. The name hides QWidget::show() for callers that hold
// a DictationResultView; they need setVisible(true).
void DictationResultView::show(const QString& text, const std::optional<QString>& reason)
{
    text_ = text;
    bodyText_->setPlainText(text);
    bodyText_->setAccessibleName(QStringLiteral("Generated text"));
    copyButton_->setText(QStringLiteral("Copy"));
    heading_->setText(QStringLiteral("Ready to paste"));
    setToolTip(reason.value_or(QString()));
    heading_->setAccessibleName(QStringLiteral("Text could not be inserted. ") +
        (reason ? *reason : QStringLiteral("Copy it into your text field.")));
    bodyText_->verticalScrollBar()->setValue(0);
    bodyText_->moveCursor(QTextCursor::Start);
    updateGeometry();
}

// Hands over text_ rather than the editor's contents, so the copy is the exact string given to
// show(). An unset callback counts as a failed copy, and a click on Retry runs this method again.
void DictationResultView::copyResult()
{
    if (copyText && copyText(text_)) {
        copyButton_->setText(QStringLiteral("Copied"));
        heading_->setText(QStringLiteral("Copied to clipboard"));
        return;
    }
    copyButton_->setText(QStringLiteral("Retry"));
    heading_->setText(QStringLiteral("Couldn\u2019t copy"));
}

void DictationResultView::closeResult()
{
    if (dismiss)
        dismiss();
}

void DictationResultView::resizeEvent(QResizeEvent*)
{
    const int w = width();
    const int h = height();
    // At 248 by 92 the heading spans x 12 to 158, Copy 166 to 218 and close 221 to 239; the 102
    // taken off the heading's width keeps it clear of the buttons. The body gets 228 by 47 below
    // them.
    heading_->setGeometry(12, 13, w - 102, 15);
    copyButton_->setGeometry(w - 82, 8, 52, 24);
    close_->setGeometry(w - 27, 11, 18, 18);
    bodyText_->setGeometry(8, 35, w - 20, h - 45);
}

void DictationResultView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Alpha 97 of 255 darkens what lies behind by about 38 percent.
    painter.fillPath(HubStyle::popupOutline(QRectF(rect())), QColor(0, 0, 0, 97));
}

} // namespace zindle
