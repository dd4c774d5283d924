/*
 * Judges an address by its shape alone, working on a trimmed copy, so outer white space does not
 * count against it.
 */
#include "Core/OnboardingInput.h"

#include "Support/Text/Characters.h"

#include <algorithm>

namespace zindle::OnboardingInput {

bool validEmail(QStringView text)
{
    const QString address = trimmed(text);
    if (address.isEmpty() || characterCount(address) > 254)
        return false;
    if (std::any_of(address.begin(), address.end(), [](QChar character) { return character.isSpace(); }))
        return false;
    if (address.count(QLatin1Char('@')) != 1)
        return false;
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    const QStringView domain = QStringView(address).mid(at + 1);
    return at > 0 && domain.contains(QLatin1Char('.')) && !domain.startsWith(QLatin1Char('.')) &&
        !domain.endsWith(QLatin1Char('.'));
}

} // namespace zindle::OnboardingInput
