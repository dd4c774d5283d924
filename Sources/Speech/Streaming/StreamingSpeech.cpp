/*
 * Starts a provider's run as soon as it is constructed and lets the caller wait for its text. The
 * audio channel, the socket and the spawned result are shared by the run, abort() and the wait for
 * the end. Closing the channel and the socket lets the run end by itself, while cancelling the
 * result as well gives it up.
 */
#include "Speech/Streaming/StreamingSpeech.h"

#include "Speech/Streaming/StreamingProviders.h"
#include "Speech/Streaming/StreamingRun.h"

namespace zindle {

// The run starts in the initializer of `result`, so `socket` and `input` must be initialized
// before it. `this->socket` is needed because the parameter of the same name has already been
// moved from.
StreamingSpeech::StreamingSpeech(std::shared_ptr<SpeechSocket> socket, QString provider, QString model,
    Clock::Duration startupTimeout, PauseCallback onPause)
    : socket(std::move(socket)),
      result(
          spawn(runFor(this->socket, input, std::move(provider), std::move(model), startupTimeout, std::move(onPause))))
{}

StreamingSpeech::~StreamingSpeech()
{
    abort();
}

void StreamingSpeech::abort() const
{
    input->close();
    result.cancel();
    socket->close();
}

Task<QString> StreamingSpeech::runFor(std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks,
    QString provider, QString model, Clock::Duration startupTimeout, PauseCallback onPause)
{
    const ClosingSocket closing(socket);
    // `model` is passed by reference, so this frame has to hold it until the run ends; returning
    // the task without awaiting it would leave the reference dangling.
    co_return co_await findStreamingProvider(provider).run(socket, chunks, model, startupTimeout, std::move(onPause));
}

Task<QString> StreamingSpeech::finalResult(std::optional<Clock::Duration> timeout) const
{
    return awaitFinal(input, socket, result, timeout);
}

Task<QString> StreamingSpeech::awaitFinal(std::shared_ptr<AudioChunks> input, std::shared_ptr<SpeechSocket> socket,
    Spawned<QString> result, std::optional<Clock::Duration> timeout)
{
    const std::function<void()> abort = [input, socket, result] {
        input->close();
        result.cancel();
        socket->close();
    };
    // The time-out ends the connection, not the run: the run then ends as at any end of the connection, with the
    // words the service had recognised.
    const std::function<void()> endConnection = [input, socket] {
        input->close();
        socket->close();
    };
    Spawned<void> watchdog;
    if (timeout) {
        // The limit and the callback are parameters, not captures: a coroutine copies its
        // parameters into its frame, whereas captures would die with this temporary lambda.
        watchdog = spawn([](Clock::Duration limit, std::function<void()> endConnection) -> Task<void> {
            co_await sleepFor(limit);
            endConnection();
        }(*timeout, endConnection));
    }
    // Stops the watchdog on every way out, exceptions included, so it cannot fire after the wait
    // is over.
    struct StopsWatchdog
    {
        Spawned<void> watchdog;
        ~StopsWatchdog() { watchdog.cancel(); }
    } stopsWatchdog{watchdog};
    // If the caller is already cancelled, the callback runs right here, during construction.
    const std::stop_callback abortWithCaller(co_await currentStopToken(), abort);
    QString text = co_await result;
    // A caller cancelled just as the text arrived gets the cancellation, not the text.
    co_await throwIfCancelled();
    co_return text;
}

} // namespace zindle
