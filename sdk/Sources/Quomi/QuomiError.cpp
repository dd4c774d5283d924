/*
 * Turns an error's kind and detail into its message text.
 */
#include "Quomi/QuomiError.h"

namespace kvt {

// message() reads kind_ and detail_, so both must stay declared before what_, whose bytes what()
// points into.
QuomiError::QuomiError(Kind kind, QString detail) : kind_(kind), detail_(std::move(detail)), what_(message().toUtf8())
{}

QString QuomiError::message() const
{
    switch (kind_) {
    case Kind::invalidModel:
        return QStringLiteral("invalid model: ") + detail_;
    case Kind::invalidAudio:
        return QStringLiteral("invalid audio: ") + detail_;
    case Kind::unsupportedPlatform:
        break;
    }
    return QStringLiteral("Quomi requires Core ML and runs on Apple platforms only");
}

} // namespace kvt
