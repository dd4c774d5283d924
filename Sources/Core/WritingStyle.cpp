/*
 * Chooses a writing category from an app's identifier and applies a style to finished text. The
 * category comes from a fixed table first and from the app catalogue after it. The styles build on
 * each other: formal returns the text as it is, casual drops a final full stop, and veryCasual
 * lower-cases the casual result around any addresses.
 */
#include "Core/WritingStyle.h"

#include "Core/AppCatalog.h"

#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

namespace zindle {
namespace {

constexpr std::array<std::pair<const char16_t*, WritingCategory>, 11> knownApps{{
    {u"com.apple.MobileSMS", WritingCategory::personal},
    {u"net.whatsapp.WhatsApp", WritingCategory::personal},
    {u"org.telegram.desktop", WritingCategory::personal},
    {u"org.whispersystems.signal-desktop", WritingCategory::personal},
    {u"com.hnc.Discord", WritingCategory::personal},
    {u"com.tinyspeck.slackmacgap", WritingCategory::work},
    {u"com.microsoft.teams2", WritingCategory::work},
    {u"com.microsoft.teams", WritingCategory::work},
    {u"com.apple.mail", WritingCategory::email},
    {u"com.microsoft.Outlook", WritingCategory::email},
    {u"com.superhuman.electron", WritingCategory::email},
}};

const Pattern& addressPattern()
{
    // Built once, on the first call, and shared afterwards. A web address runs to the next white
    // space, so punctuation directly behind it counts as part of it and keeps its case.
    static const Pattern pattern(
        QStringLiteral(R"((?:https?://|www\.)[^\s]+|[\p{L}\p{N}._%+\-]+@[\p{L}\p{N}.\-]+\.[\p{L}]{2,})"),
        Pattern::caseInsensitive);
    return pattern;
}

QString withoutFinalFullStop(const QString& text)
{
    // Only the very last character is tested: "Done." becomes "Done", but a full stop followed by
    // a space stays.
    const bool keep = text.contains(QLatin1Char('\n')) || text.contains(QLatin1StringView("http")) ||
        text.contains(QLatin1Char('@')) || !text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1StringView("..."));
    return keep ? text : text.chopped(1);
}

} // namespace

WritingCategory detectWritingCategory(QStringView bundleID)
{
    for (const auto& [id, category] : knownApps) {
        if (bundleID == QStringView(id))
            return category;
    }
    // An identifier listed above has already returned, so the table wins over the catalogue.
    if (AppCatalog::is(bundleID, AppKind::chat))
        return WritingCategory::personal;
    if (AppCatalog::is(bundleID, AppKind::workChat))
        return WritingCategory::work;
    if (AppCatalog::is(bundleID, AppKind::mail))
        return WritingCategory::email;
    return WritingCategory::other;
}

QString applyWritingStyle(WritingStyle style, const QString& text)
{
    if (style == WritingStyle::formal)
        return text;
    const QString casual = withoutFinalFullStop(text);
    if (style == WritingStyle::casual)
        return casual;
    QString result;
    qsizetype from = 0;
    // Each round lower-cases the gap before a match and copies the match unchanged. For a match at
    // 4 to 12, characters 0 to 3 are lowered, 4 to 11 are copied, and the next gap starts at 12.
    for (const PatternMatch& address : addressPattern().allMatches(casual)) {
        result += lowercased(QStringView(casual).mid(from, address.start() - from));
        result += QStringView(casual).mid(address.start(), address.end() - address.start());
        from = address.end();
    }
    // The tail after the last address, or the whole text when there is none.
    result += lowercased(QStringView(casual).mid(from));
    return result;
}

QString toneName(DictationTone tone)
{
    QString name = rawValue(tone);
    // Indexing needs a name that is not empty, so every tone must have its row in RawValues.
    name[0] = name[0].toUpper();
    return name;
}

} // namespace zindle
