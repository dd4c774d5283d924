/*
 * Fills one sentence with the product and all five floors, in the order of its placeholders;
 * unmetReason returns it only when isSatisfiedHere() is false.
 */
#include "ModelCatalog/OSFloor.h"

namespace kvt {

QString OSFloor::tooOldSentence(const QString& product) const
{
    return QStringLiteral("%1 needs iOS %2 / macOS %3 / tvOS %4 / visionOS %5 / watchOS %6; this system is older")
        .arg(product)
        .arg(iOS)
        .arg(macOS)
        .arg(tvOS)
        .arg(visionOS)
        .arg(watchOS);
}

std::optional<QString> OSFloor::unmetReason(const QString& product) const
{
    if (isSatisfiedHere())
        return std::nullopt;
    return tooOldSentence(product);
}

} // namespace kvt
