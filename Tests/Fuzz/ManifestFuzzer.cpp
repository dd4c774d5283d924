// Any bytes given to the manifest reader give a manifest or none, and a manifest read back writes the same record.
#include "ModelStore/Manifest.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto manifest = kvt::Manifest::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (manifest && kvt::Manifest::parse(manifest->serialized()) != manifest)
        std::abort();
    return 0;
}
