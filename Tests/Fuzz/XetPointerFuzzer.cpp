// Any texts given to the Xet pointer give a pointer or none; a pointer always names a 64-digit file and a URL.
#include "PlatformSupport/XetPointer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype third = text.size() / 3;
    const QString hash = text.left(third);
    const auto pointer = kvt::XetPointer::from(hash, text.mid(third, third), text.mid(2 * third));
    kvt::XetPointer::from(QString(64, QLatin1Char('a')), text, text);
    if (pointer && (!kvt::XetPointer::isFileID(pointer->fileID) || pointer->refreshURL.isEmpty()))
        std::abort();
    return 0;
}
