#pragma once
// How the chat model's compute threads wait between model calls. llama.cpp runs them through OpenMP, whose threads
// spin at full speed while they wait unless told otherwise; on a desktop that is also busy with other programs this
// makes a cleanup many times slower. libgomp reads its setting once, when it is loaded, which is before main()
// runs. Call from main(), before anything else, on the main thread.

namespace zindle {

// Starts this program again, in place, with the threads set to wait passively, unless the environment already says
// how they should wait (a setting the user made is kept). Returns only when there is nothing to do, or when the
// program cannot be started again, in which case it runs on as it is.
void waitPassivelyBetweenModelCalls(char** argv);

} // namespace zindle
