/*
 * Gives each failure its sentence: describe() joins the kind's fixed text with the detail, so
 * localFileMissing with "a.bin" reads "required local model file is missing: a.bin".
 */
#include "ModelStore/ModelStoreError.h"

namespace kvt {
namespace {

QString describe(ModelStoreError::Kind kind, const QString& detail)
{
    using Kind = ModelStoreError::Kind;
    switch (kind) {
    case Kind::invalidResponse:
    case Kind::io:
        return detail;
    case Kind::unsupportedPlatform:
        return QStringLiteral("model does not support ") + detail;
    case Kind::localFileMissing:
        return QStringLiteral("required local model file is missing: ") + detail;
    case Kind::notInRepo:
        return detail + QStringLiteral(" is not in the repo at that revision");
    case Kind::integrityCheckFailed:
        return QStringLiteral("integrity check failed for ") + detail;
    case Kind::invalidSpec:
        return QStringLiteral("invalid model specification");
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return detail;
}

} // namespace

// The parameter is passed on, because the base is built before detail_.
ModelStoreError::ModelStoreError(Kind kind, const QString& detail)
    : Failure(describe(kind, detail)), kind_(kind), detail_(detail)
{}

} // namespace kvt
