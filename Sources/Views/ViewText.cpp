/*
 * Makes the labels, symbols and selectable text that pages show, and formats dates, numbers, sizes
 * and titles for them. Colours are applied at once and again on each InterfaceEnvironment change,
 * through connections that end with the widget. Locale-dependent text goes through ICU, with a Qt
 * fallback when ICU reports a failure. SelectableText measures its own text so that a layout can
 * give it the height its lines need.
 */
#include "Views/ViewText.h"

#include "Kit/BrandTypography.h"
#include "Kit/InterfaceEnvironment.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>

#include <QCoreApplication>
#include <QLocale>

#include <memory>

namespace zindle {

// Works on a copy of the widget's present palette, so roles not set here keep their colours.
// Another call adds a second connection instead of replacing the first; both run in the order they
// were made, so the later colour still wins.
void tint(QWidget* widget, BrandColor colour, double opacity)
{
    const auto apply = [widget, colour, opacity] {
        QPalette palette = widget->palette();
        const QColor value = colour.current(opacity);
        palette.setColor(QPalette::WindowText, value);
        palette.setColor(QPalette::Text, value);
        palette.setColor(QPalette::ButtonText, value);
        // The palette given here also fixes a field's placeholder, which would otherwise stay the light
        // appearance's black, unreadable on a dark field.
        palette.setColor(QPalette::PlaceholderText, BrandTheme::faint.current());
        widget->setPalette(palette);
    };
    apply();
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, widget, apply);
}

void applyWindowPalette(QWidget* widget)
{
    const auto apply = [widget] {
        QPalette palette = widget->palette();
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, BrandTheme::ink.current());
        palette.setColor(QPalette::Window, BrandTheme::background.current());
        palette.setColor(QPalette::Base, BrandTheme::surface.current());
        palette.setColor(QPalette::AlternateBase, BrandTheme::surface2.current());
        palette.setColor(QPalette::Button, BrandTheme::surface.current());
        palette.setColor(QPalette::PlaceholderText, BrandTheme::faint.current());
        palette.setColor(QPalette::Highlight, BrandTheme::accent.current(0.35));
        palette.setColor(QPalette::HighlightedText, BrandTheme::ink.current());
        palette.setColor(QPalette::ToolTipBase, BrandTheme::surface2.current());
        palette.setColor(QPalette::ToolTipText, BrandTheme::ink.current());
        // setColor() without a group writes all the groups, disabled included. These two lines
        // must therefore stay after the loop above, or disabled text would turn back to ink.
        palette.setColor(QPalette::Disabled, QPalette::WindowText, BrandTheme::faint.current());
        palette.setColor(QPalette::Disabled, QPalette::Text, BrandTheme::faint.current());
        widget->setPalette(palette);
    };
    apply();
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, widget, apply);
}

QLabel* textLabel(const QString& text, double size, QFont::Weight weight, BrandColor colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // A label's default format guesses, and would render text such as "<b>x</b>" as markup instead
    // of showing it as written.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(BrandTypography::font(size, weight));
    tint(label, colour);
    return label;
}

QLabel* paragraph(const QString& text, double size, QFont::Weight weight, BrandColor colour, QWidget* parent)
{
    QLabel* label = textLabel(text, size, weight, colour, parent);
    label->setWordWrap(true);
    // The height follows the width it is given: without that, the layout reserves the height of the narrowest
    // wrapping and the text floats in the middle of a gap.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

// The case names are not the key names shown: option becomes Alt, and fn becomes Right Ctrl.
QString shortcutLabel(DictationShortcut shortcut)
{
    switch (shortcut) {
    case DictationShortcut::option:
        return QStringLiteral("Alt");
    case DictationShortcut::optionSpace:
        return QStringLiteral("Alt + Space");
    case DictationShortcut::controlOptionSpace:
        return QStringLiteral("Ctrl + Alt + Space");
    case DictationShortcut::fn:
        return QStringLiteral("Right Ctrl");
    }
    return {};
}

namespace {

// The skeleton names the fields wanted, not their order or punctuation; the generator picks the
// locale's own pattern for them. The letter j asks for the locale's usual hour style, so one
// skeleton gives "9:05 PM" in American English and "21:05" in German.
QString formatted(const QDateTime& date, const char16_t* skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale().name().toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    // This check has to come before the generator is used, since a failed creation leaves no
    // object to call.
    if (U_FAILURE(status))
        return QLocale().toString(date, QLocale::ShortFormat);
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    icu::SimpleDateFormat format(pattern, locale, status);
    // ICU calls do nothing once status holds a failure, so one check covers both the pattern and
    // the format.
    if (U_FAILURE(status))
        return QLocale().toString(date, QLocale::ShortFormat);
    icu::UnicodeString out;
    // Just the instant is passed on, in milliseconds since the epoch. The formatter shows it in
    // ICU's default time zone, whatever zone the QDateTime carries.
    format.format(UDate(date.toMSecsSinceEpoch()), out);
    // Both libraries store UTF-16, so the units are copied without conversion; the copy is needed
    // because out ends with this function.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace

QString noteDateText(const QDateTime& date)
{
    return formatted(date, u"MMMdjm");
}

QString timeText(const QDateTime& date)
{
    return formatted(date, u"jm");
}

QString dayText(const QDateTime& date)
{
    return formatted(date, u"yMMMd");
}

QString groupedNumber(qint64 value)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale().name().toUtf8().constData());
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, status));
    // Without a formatter the digits are still shown, just ungrouped.
    if (U_FAILURE(status))
        return QString::number(value);
    icu::UnicodeString out;
    format->format(int64_t(value), out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QString versionLine()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral("0.1");
    // Two dots are required, so "1.2.0" becomes "1.2" while "1.0" stays whole. "1.2.10" stays too,
    // as it does not end in ".0".
    if (version.count(QLatin1Char('.')) == 2 && version.endsWith(QLatin1String(".0")))
        version.chop(2);
    return QStringLiteral("Version ") + version;
}

QString packDownloadLine(bool speechMissing, bool cleanupMissing, std::optional<std::int64_t> bytesLeft)
{
    // Equal flags mean both parts are missing or neither is, and either way the whole pack is
    // named.
    const QString parts = speechMissing == cleanupMissing ? QStringLiteral("Quomi + cleanup")
        : speechMissing                                   ? QStringLiteral("Quomi")
                                                          : QStringLiteral("Cleanup model");
    if (!bytesLeft || *bytesLeft <= 0)
        return parts;
    return parts + QStringLiteral(" · ") + downloadSize(*bytesLeft);
}

QString downloadSize(std::int64_t bytes)
{
    return QStringLiteral("approximately %1 GB download").arg(double(bytes) / 1e9, 0, 'f', 2);
}

QString menuTitle(const QString& text)
{
    // In a menu a tab would start the shortcut column. Characters are replaced one for one, so
    // "R&D\r\nplan" becomes "R&&D" and "plan" with two spaces between them.
    QString flat = text;
    for (QChar& c : flat) {
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return flat.replace(u'&', QStringLiteral("&&"));
}

} // namespace zindle

#include "Kit/Controls.h"

namespace zindle {

// The name, both colours and the opacity are kept as properties on the view, where the handler set
// up in themedSymbol() reads them. A view that was not made there gets the symbol now but no
// updates from that handler.
void setThemedSymbol(SymbolView* view, const QString& name, BrandColor colour, double opacity)
{
    view->setProperty("zindleSymbol", name);
    view->setProperty("zindleSymbolLight", colour.light);
    view->setProperty("zindleSymbolDark", colour.dark);
    view->setProperty("zindleSymbolOpacity", opacity);
    view->setSymbol(name, colour.current(opacity));
}

SymbolView* themedSymbol(
    const QString& name, double size, BrandColor colour, double opacity, const QString& description)
{
    auto* view = new SymbolView(name, size, colour.current(opacity), description);
    if (description.isEmpty())
        view->setAccessibleName(QString()); // decorative: the text beside it says what it means
    setThemedSymbol(view, name, colour, opacity);
    // Connected once per view. The handler reads the properties at the time of the change instead
    // of capturing this call's arguments, so a later setThemedSymbol() is not undone when the
    // appearance switches.
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, view, [view] {
        const BrandColor colour{
            view->property("zindleSymbolLight").value<QRgb>(), view->property("zindleSymbolDark").value<QRgb>()};
        view->setSymbol(view->property("zindleSymbol").toString(),
            colour.current(view->property("zindleSymbolOpacity").toDouble()));
    });
    return view;
}

} // namespace zindle

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

namespace zindle {

// With no frame, margin, background or scroll bars the editor looks like a label, yet its text can
// be selected by mouse or keyboard. Because nothing scrolls into view by a bar, the height from
// heightForWidth() has to fit all the lines.
SelectableText::SelectableText(double size, BrandColor colour, QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFont(BrandTypography::font(size));
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Tab moves on to the next control rather than into the text.
    setTabChangesFocus(true);
    tint(this, colour);
    // A new document size makes the layout ask for the height again.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        [this] { updateGeometry(); });
}

void SelectableText::setText(const QString& text)
{
    // Setting the same text again returns early, which keeps the user's selection. An empty
    // document goes on, so the first call takes full effect even with an empty string.
    if (text == text_ && !document()->isEmpty())
        return;
    text_ = text;
    setPlainText(text);
    // The stored heights belong to the old text and would give the new one the wrong height.
    measured_.clear();
    updateGeometry();
}

int SelectableText::heightForWidth(int width) const
{
    if (const auto found = measured_.find(width); found != measured_.end())
        return found->second;
    // A copy is measured because setting a width on the shown document would lay it out again.
    // Layouts ask for the same widths repeatedly, so each result is kept per width.
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setDefaultFont(font());
    measure->setTextWidth(width);
    // One pixel is added to the rounded-up height, and the result is at least one line: 31.2 gives
    // 33, and empty text still takes a line's height.
    const int height = std::max(fontMetrics().height(), int(std::ceil(measure->size().height())) + 1);
    measured_[width] = height;
    return height;
}

QSize SelectableText::sizeHint() const
{
    // A width of 50 or less is too narrow for a useful hint, as wrapping there would ask for a
    // very tall widget; 400 stands in.
    const int width = this->width() > 50 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

QSize SelectableText::minimumSizeHint() const
{
    return {50, fontMetrics().height()};
}

} // namespace zindle

#include <unicode/coll.h>

namespace zindle {

bool ordersBeforeAsNames(const QString& left, const QString& right)
{
    // Made on the first call and kept, so a locale changed later does not affect the order.
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            icu::Collator::createInstance(icu::Locale(QLocale().name().toUtf8().constData()), status));
        if (U_FAILURE(status))
            return std::unique_ptr<icu::Collator>();
        // Digit runs compare by value, which puts "Note 2" before "Note 10". Secondary strength
        // ignores case but still tells accents apart.
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    if (!collator)
        return QString::compare(left, right, Qt::CaseInsensitive) < 0;
    UErrorCode status = U_ZERO_ERROR;
    const auto unicode = [](const QString& text) {
        return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    };
    // Names that differ only in case compare as equal, so neither comes before the other, as a
    // sort's ordering requires.
    return collator->compare(unicode(left), unicode(right), status) == UCOL_LESS;
}

} // namespace zindle
