#pragma once
// The bridges between Qt's UTF-16 strings and ICU's, kept out of the public headers so that only this folder sees
// ICU. Both store UTF-16, so text is aliased on its way in, never copied. Any thread.

#include <QString>

#include <unicode/unistr.h>
#include <unicode/utypes.h>

namespace zindle::detail {

inline const UChar* icuChars(QStringView text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

// A read-only ICU string over `text`, which must outlive it.
inline icu::UnicodeString icuAlias(QStringView text)
{
    return icu::UnicodeString(false, icuChars(text), int32_t(text.size()));
}

inline QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace zindle::detail
