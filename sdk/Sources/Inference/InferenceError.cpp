/*
 * Builds an error's text once at construction, so that what() can return a pointer into bytes the
 * error itself holds.
 */
#include "Inference/InferenceError.h"

namespace kvt {

InferenceError::InferenceError(Kind kind, QString detail) : kind_(kind), detail_(std::move(detail))
{
    // message() reads kind_ and detail_, which are already initialised here.
    what_ = message().toUtf8();
}

QString InferenceError::message() const
{
    switch (kind_) {
    case Kind::invalidTensor:
        return QStringLiteral("Invalid tensor: ") + detail_;
    case Kind::sessionUnavailable:
        return QStringLiteral("Inference session unavailable: ") + detail_;
    case Kind::runFailed:
        return QStringLiteral("Inference failed: ") + detail_;
    }
    Q_UNREACHABLE();
}

} // namespace kvt
