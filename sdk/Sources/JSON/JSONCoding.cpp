#include "JSON/JSONCoding.h"

namespace kvt {

QByteArray sdkJsonText(const QJsonObject& object)
{
    // In compact JSON a "/" can only stand inside a string, a key or a value, so every one of them is escaped.
    return zindle::writeJson(object).replace("/", "\\/");
}

} // namespace kvt
