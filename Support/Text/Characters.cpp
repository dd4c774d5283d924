#include "Support/Text/Characters.h"

#include "Support/Text/IcuBridge.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstring>

namespace zindle {
namespace {

using detail::icuChars;

// Walks the grapheme clusters of one text with this thread's iterator (ICU's are not shareable). The text must
// outlive the walk, and a thread runs one walk at a time.
class Graphemes
{
public:
    explicit Graphemes(QStringView text) : length_(text.size())
    {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUChars(&text_, icuChars(text), text.size(), &status);
        iterator().setText(&text_, status);
    }
    ~Graphemes() { utext_close(&text_); }
    Graphemes(const Graphemes&) = delete;
    Graphemes& operator=(const Graphemes&) = delete;

    // The end of the next character, or -1 after the last.
    qsizetype next()
    {
        const int32_t boundary = iterator().next();
        return boundary == icu::BreakIterator::DONE ? -1 : boundary;
    }

    // Where the `count`-th character from the end starts.
    qsizetype startOfLast(qsizetype count)
    {
        int32_t boundary = iterator().last();
        for (qsizetype step = 0; step < count && boundary > 0; ++step)
            boundary = iterator().previous();
        return boundary;
    }

    // Where the text is cut after `count` characters.
    qsizetype endOfFirst(qsizetype count)
    {
        qsizetype end = 0;
        for (qsizetype step = 0; step < count; ++step) {
            const qsizetype boundary = next();
            if (boundary < 0)
                return length_;
            end = boundary;
        }
        return end;
    }

private:
    static icu::BreakIterator& iterator()
    {
        thread_local const std::unique_ptr<icu::BreakIterator> graphemes = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> created(
                icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status))
                qFatal("ICU has no grapheme rules: %s", u_errorName(status));
            return created;
        }();
        return *graphemes;
    }

    UText text_ = UTEXT_INITIALIZER;
    qsizetype length_;
};

// Below U+0300 nothing combines, so every code unit is a character of its own but for CR LF, which is one.
bool isFreeOfCombiningMarks(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
}

using CaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

QString mapCase(QStringView text, CaseMapping mapping)
{
    if (text.isEmpty())
        return {};
    QString result(text.size(), Qt::Uninitialized);
    const char* root = "";
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = mapping(reinterpret_cast<UChar*>(result.data()), int32_t(result.size()), icuChars(text),
        int32_t(text.size()), root, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(length);
        status = U_ZERO_ERROR;
        length = mapping(reinterpret_cast<UChar*>(result.data()), int32_t(result.size()), icuChars(text),
            int32_t(text.size()), root, &status);
    }
    if (U_FAILURE(status))
        return text.toString();
    result.resize(length);
    return result;
}

bool isWhiteSpace(QChar c)
{
    return u_isUWhiteSpace(c.unicode());
}

qsizetype utf8Bytes(char32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// The C locale reaches ICU as "en_US_POSIX", whose collation is the order of code points, capitals first; nobody
// sorting names wants that.
icu::Locale displayLocale()
{
    const icu::Locale& user = icu::Locale::getDefault();
    return std::strcmp(user.getVariant(), "POSIX") == 0 ? icu::Locale::getRoot() : user;
}

} // namespace

qsizetype characterCount(QStringView text)
{
    if (isFreeOfCombiningMarks(text))
        return text.size() - text.count(u"\r\n");
    Graphemes graphemes(text);
    qsizetype count = 0;
    while (graphemes.next() >= 0)
        ++count;
    return count;
}

QString leftCharacters(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    Graphemes graphemes(text);
    return text.first(graphemes.endOfFirst(count)).toString();
}

QString rightCharacters(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    Graphemes graphemes(text);
    return text.sliced(graphemes.startOfLast(count)).toString();
}

std::vector<qsizetype> characterBoundaries(QStringView text)
{
    std::vector<qsizetype> boundaries{0};
    Graphemes graphemes(text);
    for (qsizetype boundary = graphemes.next(); boundary >= 0; boundary = graphemes.next())
        boundaries.push_back(boundary);
    return boundaries;
}

QString lowercased(QStringView text)
{
    return mapCase(text, u_strToLower);
}

bool containsIgnoringCase(QStringView text, QStringView search)
{
    if (search.isEmpty())
        return true;
    const QString haystack = lowercased(text).normalized(QString::NormalizationForm_C);
    const QString needle = lowercased(search).normalized(QString::NormalizationForm_C);
    qsizetype at = haystack.indexOf(needle);
    if (at < 0)
        return false;
    // A match must begin and end between characters, so that a mark that follows it still counts.
    const std::vector<qsizetype> boundaries = characterBoundaries(haystack);
    const auto isBoundary = [&](qsizetype offset) {
        return std::binary_search(boundaries.begin(), boundaries.end(), offset);
    };
    for (; at >= 0; at = haystack.indexOf(needle, at + 1)) {
        if (isBoundary(at) && isBoundary(at + needle.size()))
            return true;
    }
    return false;
}

QString uppercased(QStringView text)
{
    return mapCase(text, u_strToUpper);
}

QString withCapitalFirst(QStringView text)
{
    if (text.isEmpty())
        return {};
    qsizetype firstEnd = 0;
    {
        Graphemes graphemes(text);
        firstEnd = graphemes.next();
    }
    return uppercased(text.first(firstEnd)).append(text.sliced(firstEnd));
}

QString trimmed(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhiteSpace(text[start]))
        ++start;
    while (end > start && isWhiteSpace(text[end - 1]))
        --end;
    return text.sliced(start, end - start).toString();
}

bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isWhiteSpace);
}

int compareForDisplay(QStringView left, QStringView right)
{
    // Secondary strength tells accents apart but not case or width. Created once, for the user's locale at the time;
    // comparing with a shared collator is safe from any thread.
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> created(icu::Collator::createInstance(displayLocale(), status));
        if (U_FAILURE(status))
            qFatal("ICU has no collation rules: %s", u_errorName(status));
        created->setStrength(icu::Collator::SECONDARY);
        return created;
    }();
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order =
        collator->compare(icuChars(left), int32_t(left.size()), icuChars(right), int32_t(right.size()), status);
    return order == UCOL_LESS ? -1 : order == UCOL_GREATER ? 1 : 0;
}

qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
            bytes += 4;
            ++at;
        } else {
            bytes += c.isSurrogate() ? 1 : utf8Bytes(c.unicode()); // toUtf8() writes a lone surrogate as "?"
        }
    }
    return bytes;
}

QString leftUtf8Bytes(QStringView text, qsizetype bytes)
{
    if (utf8Length(text) <= bytes)
        return text.toString();
    Graphemes graphemes(text);
    qsizetype fits = 0;
    qsizetype used = 0;
    for (qsizetype boundary = graphemes.next(); boundary >= 0; boundary = graphemes.next()) {
        used += utf8Length(text.sliced(fits, boundary - fits));
        if (used > bytes)
            break;
        fits = boundary;
    }
    return text.first(fits).toString();
}

} // namespace zindle
