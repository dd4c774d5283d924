/* Foreign code ends a named call group through the SDK's one C entry point. */
#include "Inference/CallGroupEnd.h"

void endGroupFromC(const char* id)
{
    kvt_call_group_end(id);
    kvt_call_group_end(0);
}
