/* The SDK's one C entry point, for foreign bindings: ends the named call group. `id` is a NUL-terminated UTF-8
 * identifier; null does nothing. Any thread. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"))) void kvt_call_group_end(const char* id);

#ifdef __cplusplus
}
#endif
