/*
 * Digests a file by loading all of it into memory, so its size bounds the memory used.
 */
#include "ModelStore/FileSystem.h"

#include "ModelStore/SHA256.h"

namespace kvt {

FileDigest FileSystem::digest(const QString& path) const
{
    const QByteArray bytes = read(path);
    return {bytes.size(), SHA256::hexDigest(bytes)};
}

} // namespace kvt
