// Any bytes given to the foreign-function reader are read without a crash, and it never moves past the end.
#include "FFIBuffer/FFIReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both readers see the same bytes, one from their start and one built by lengthPrefixed.
    kvt::FFIReader reader(data, std::int32_t(size));
    kvt::FFIReader prefixed =
        kvt::FFIReader::lengthPrefixed(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (kvt::FFIReader* each : {&reader, &prefixed}) {
        // The cap of 64 reads ends the loop even if a read at some position takes no bytes.
        for (size_t step = 0; step < 64 && !each->isAtEnd(); ++step) {
            // The input's length picks the first kind of read and each step moves to the next: 13
            // bytes start with string, then blob, strings and u32.
            switch ((size + step) % 8) {
            case 0:
                each->u32();
                break;
            case 1:
                each->u64();
                break;
            case 2:
                each->f32();
                break;
            case 3:
                each->f64();
                break;
            case 4:
                each->f32Array();
                break;
            case 5:
                each->string();
                break;
            case 6:
                each->blob();
                break;
            default:
                each->strings();
                break;
            }
            // Checked after each read, so the abort comes right at the read that overran.
            if (each->remaining() < 0)
                std::abort();
        }
    }
    return 0;
}
