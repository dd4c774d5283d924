#pragma once
// ChatModel: a local chat language model from one GGUF file, run on the CPU. It answers one chat at a time, greedily,
// with the file's own chat template, and keeps the evaluated tokens between replies so that a reply that begins
// like the last one evaluates only what differs. Every model operation runs on the model's own SerialWorker; the
// object itself, and the replies it makes, belong to the thread that loaded it (in practice the main thread).

#include "Support/Async/Task.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zindle {

struct ChatTurn
{
    enum class Role { user, assistant };
    Role role;
    QString content;
};

struct ChatRequest
{
    QString instructions; // the system turn; none when empty
    std::vector<ChatTurn> history; // turns before the user's, such as example edits
    QString userText; // dictated or pasted text: never read as control tokens
    int maximumTokens = 128;
};

enum class ChatStop {
    endOfAnswer, // the model ended its turn
    tokenBudget, // the request's maximum tokens, or the end of the context, came first
    cancelled, // the awaiting task was cancelled, or a newer reply replaced this one
};

// One event of a streaming reply: a piece of text of whole characters, or the end with its reason.
struct ChatEvent
{
    QString text;
    std::optional<ChatStop> stop;
};

// How the last reply's prompt met the cache: tokens kept from before, and tokens evaluated anew.
struct ChatPromptUse
{
    int reused = 0;
    int evaluated = 0;
};

struct ChatModelOptions
{
    int contextTokens = 8192; // cut to what the model was trained for
    int threads = 0; // 0: one for each core the process may use, at most 8
};

// A reply in progress. Each next() runs decoding steps on the model's worker until whole characters are ready or the
// reply ends, and stops within one step when the awaiting task is cancelled, when a newer reply starts, when the model
// goes (a reply does not keep its model) and when the process exits.
class ChatReply
{
public:
    // The next event; std::nullopt after the event that carries the stop. Generation failures are thrown.
    Task<std::optional<ChatEvent>> next();

private:
    friend class ChatModel;
    struct Shared;
    ChatReply(std::weak_ptr<Shared> shared, std::uint64_t generation, ChatRequest request);

    std::weak_ptr<Shared> shared_;
    std::uint64_t generation_;
    ChatRequest request_;
    bool finished_ = false;
};

class ChatModel
{
public:
    // Fails with "The cleanup model could not be loaded." for a missing, truncated or foreign file, and for a file
    // whose chat template is not one the runtime knows.
    static Task<std::shared_ptr<ChatModel>> load(QString path, ChatModelOptions options = {});
    // Ends a reply still running at its next step and waits for that step; the memory then goes with it.
    ~ChatModel();

    // Starts a reply; a reply still running from before ends with ChatStop::cancelled at its next step.
    ChatReply reply(ChatRequest request);

    // What the model holds in memory: its weights and its key-value cache.
    std::int64_t heldBytes() const;
    int contextTokens() const;
    // Read between replies: while one runs, the worker updates it.
    ChatPromptUse lastPromptUse() const;

private:
    explicit ChatModel(std::shared_ptr<ChatReply::Shared> shared);
    std::shared_ptr<ChatReply::Shared> shared_;
};

} // namespace zindle
