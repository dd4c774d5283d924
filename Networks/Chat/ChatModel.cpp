#include "Networks/Chat/ChatModel.h"

#include "Networks/Chat/Utf8Pieces.h"
#include "Support/Async/Cores.h"
#include "Support/Async/SerialWorker.h"
#include "Support/Files/ProgramFiles.h"

#include <QFile>
#include <QLoggingCategory>

#include <llama.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

Q_LOGGING_CATEGORY(chatLog, "zindle.chat")

namespace zindle {

namespace {

const QString loadFailure = QStringLiteral("The cleanup model could not be loaded.");
const QString replyFailure = QStringLiteral("The cleanup model stopped with an error.");

// The prompt is evaluated in steps of this many tokens, so that a cancellation is seen between them.
constexpr int promptStep = 128;

// ggml's library replaces the terminate handler with one that starts a debugger, and aborts through one too. A
// crash here must end the process as any other does.
void reportAbort(const char* message)
{
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
}

[[maybe_unused]] const bool plainCrashes = [] {
    std::set_terminate(__gnu_cxx::__verbose_terminate_handler);
    ggml_set_abort_callback(reportAbort);
    return true;
}();

void logRuntime(ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR || level == GGML_LOG_LEVEL_WARN)
        qCWarning(chatLog, "%s", QByteArray(text).trimmed().constData());
}

// The model calls in hand on every worker of the process. A program that quits while a model loads or replies leaves
// that task suspended for good, and its worker would go on computing while exit() destroys the runtime's own
// globals, the CPU code's among them, which ends the program with a crash. The exit therefore stops every call at
// its next step and waits for them before those globals go.
class ModelCalls
{
public:
    static ModelCalls& running()
    {
        static ModelCalls calls;
        return calls;
    }

    // False once the process is exiting: the call must not start.
    bool enter()
    {
        std::lock_guard lock(mutex_);
        if (exiting_)
            return false;
        ++count_;
        return true;
    }

    void leave()
    {
        std::lock_guard lock(mutex_);
        if (--count_ == 0)
            ended_.notify_all();
    }

    bool exiting() const { return exiting_.load(std::memory_order_relaxed); }

    // Exit handlers run in the reverse order of their registration, and the runtime makes some of its globals on
    // first use: while a model loads, and during the first computation. The wait is registered after each, so that
    // it runs before those globals go whenever the exit comes. Call after each load and each computation.
    void guardExitAfterLoad() { std::call_once(afterLoad_, registerWait); }
    void guardExitAfterComputation() { std::call_once(afterComputation_, registerWait); }

    void stopAndWait()
    {
        std::unique_lock lock(mutex_);
        exiting_ = true;
        ended_.wait(lock, [this] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int count_ = 0;
    std::atomic<bool> exiting_ = false;
    std::once_flag afterLoad_;
    std::once_flag afterComputation_;

    // Waiting twice does no harm: the second finds nothing running.
    static void registerWait()
    {
        std::atexit([] { running().stopAndWait(); });
    }
};

// Holds one model call in ModelCalls for as long as it lives.
class ModelCall
{
public:
    ModelCall() : entered_(ModelCalls::running().enter()) {}
    ~ModelCall()
    {
        if (entered_)
            ModelCalls::running().leave();
    }
    ModelCall(const ModelCall&) = delete;
    ModelCall& operator=(const ModelCall&) = delete;
    explicit operator bool() const { return entered_; }

private:
    bool entered_;
};

bool startRuntime()
{
    static std::once_flag once;
    static bool hasDevice = false;
    std::call_once(once, [] {
        llama_log_set(logRuntime, nullptr);
        // The CPU code comes in one library per instruction set; the loader picks the best this machine runs.
        ggml_backend_load_all_from_path(QFile::encodeName(ProgramFiles::libraryFolder()).constData());
        llama_backend_init();
        hasDevice = ggml_backend_dev_count() > 0;
    });
    return hasDevice;
}

// Whether a model call should end at this step: its task was cancelled, or the process is exiting.
bool shouldStop(const std::stop_token& stop)
{
    return stop.stop_requested() || ModelCalls::running().exiting();
}

// One thread for each core the process may use, at most eight.
int defaultThreads()
{
    return std::clamp(usableCores(), 1, 8);
}

struct ModelFree
{
    void operator()(llama_model* model) const { llama_model_free(model); }
};
struct ContextFree
{
    void operator()(llama_context* context) const { llama_free(context); }
};
struct BatchFree
{
    void operator()(llama_batch_ext* batch) const { llama_batch_ext_free(batch); }
};

std::size_t commonPrefixLength(const std::vector<llama_token>& a, const std::vector<llama_token>& b)
{
    return std::size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

} // namespace

// The model and its context, used only on the worker thread.
class ChatEngine
{
public:
    void load(const QString& path, const ChatModelOptions& options)
    {
        if (!startRuntime())
            throw Failure(loadFailure);
        auto modelParams = llama_model_default_params();
        // An exiting process stops a load in the middle, with the file half read.
        modelParams.progress_callback = [](float, void*) { return !ModelCalls::running().exiting(); };
        model_.reset(llama_model_load_from_file(path.toUtf8().constData(), modelParams));
        if (!model_)
            throw Failure(loadFailure);
        vocab_ = llama_model_get_vocab(model_.get());
        const char* chatTemplate = llama_model_chat_template(model_.get(), nullptr);
        if (!chatTemplate || !rendersChats(chatTemplate))
            throw Failure(loadFailure);
        template_ = chatTemplate;

        auto contextParams = llama_context_default_params();
        contextTokens_ = std::min(options.contextTokens, llama_model_n_ctx_train(model_.get()));
        contextParams.n_ctx = uint32_t(contextTokens_);
        contextParams.n_batch = promptStep;
        contextParams.n_ubatch = promptStep;
        contextParams.n_seq_max = 1;
        contextParams.n_threads = contextParams.n_threads_batch =
            options.threads > 0 ? options.threads : defaultThreads();
        contextParams.no_perf = true;
        context_.reset(llama_init_from_model(model_.get(), contextParams));
        if (!context_)
            throw Failure(loadFailure);
        contextTokens_ = int(llama_n_ctx(context_.get()));
        batch_.reset(llama_batch_ext_init(context_.get()));
        if (!batch_)
            throw Failure(loadFailure);
        heldBytes_ = std::int64_t(llama_model_size(model_.get())) + keyValueBytes();
        ModelCalls::running().guardExitAfterLoad();
    }

    std::int64_t heldBytes() const { return heldBytes_; }
    int contextTokens() const { return contextTokens_; }
    ChatPromptUse promptUse() const { return promptUse_; }

    // Runs until whole characters are written or the reply ends. `generation` names the reply asking.
    // `stopped` says whether the reply must end at this step.
    template <class Stopped>
    ChatEvent advance(std::uint64_t generation, const ChatRequest& request, const Stopped& stopped)
    {
        if (generation != generation_)
            begin(generation, request);
        if (!prompted_) {
            if (prompt_.size() >= std::size_t(contextTokens_))
                return finish(ChatStop::tokenBudget);
            if (!evaluatePrompt(stopped))
                return finish(ChatStop::cancelled);
            prompted_ = true;
        }
        for (;;) {
            if (stopped())
                return finish(ChatStop::cancelled);
            if (generated_ >= maximumTokens_ || evaluated_.size() >= std::size_t(contextTokens_))
                return finish(ChatStop::tokenBudget);
            const llama_token token = mostLikelyToken();
            if (llama_vocab_is_eog(vocab_, token))
                return finish(ChatStop::endOfAnswer);
            appendPiece(token);
            ++generated_;
            // The last token of the budget is never needed as input.
            if (generated_ < maximumTokens_ && evaluated_.size() + 1 < std::size_t(contextTokens_))
                evaluate({token}, true);
            if (const std::size_t whole = wholeCharactersLength(pending_)) {
                ChatEvent event{QString::fromUtf8(pending_.data(), qsizetype(whole)), std::nullopt};
                pending_.erase(0, whole);
                return event;
            }
        }
    }

    ChatEvent finish(ChatStop reason)
    {
        // Bytes of a character that never finished are dropped: only whole characters are written.
        pending_.clear();
        return ChatEvent{QString(), reason};
    }

private:
    struct Message
    {
        const char* role;
        std::string content;
    };

    bool rendersChats(const char* chatTemplate) const
    {
        const llama_chat_message probe[] = {{"system", "a"}, {"user", "b"}};
        return llama_chat_apply_template(chatTemplate, probe, 2, true, nullptr, 0) > 0;
    }

    std::int64_t keyValueBytes() const
    {
        const llama_model* model = model_.get();
        const std::int64_t headWidth = llama_model_n_embd(model) / std::max(1, llama_model_n_head(model));
        const std::int64_t perToken = 2 * std::int64_t(llama_model_n_layer(model)) * llama_model_n_head_kv(model) *
            headWidth * std::int64_t(sizeof(std::uint16_t));
        return perToken * contextTokens_;
    }

    void begin(std::uint64_t generation, const ChatRequest& request)
    {
        generation_ = generation;
        prompt_ = tokenizeChat(request);
        maximumTokens_ = std::max(1, request.maximumTokens);
        generated_ = 0;
        prompted_ = false;
        pending_.clear();
    }

    // The chat in the file's template. The template's own text may hold control tokens; the turns' text never does,
    // so each turn is tokenized on its own with special tokens read as plain text.
    std::vector<llama_token> tokenizeChat(const ChatRequest& request) const
    {
        std::vector<Message> messages;
        if (!request.instructions.isEmpty())
            messages.push_back({"system", request.instructions.toStdString()});
        for (const ChatTurn& turn : request.history)
            messages.push_back({turn.role == ChatTurn::Role::user ? "user" : "assistant", turn.content.toStdString()});
        messages.push_back({"user", request.userText.toStdString()});

        std::vector<std::string> markers;
        for (std::size_t i = 0; i < messages.size(); ++i)
            markers.push_back("\x1e" + std::to_string(i) + "\x1e");
        std::vector<llama_chat_message> marked;
        for (std::size_t i = 0; i < messages.size(); ++i)
            marked.push_back({messages[i].role, markers[i].c_str()});
        const std::string rendered = render(marked);

        std::vector<llama_token> tokens;
        std::size_t position = 0;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const std::size_t found = rendered.find(markers[i], position);
            if (found == std::string::npos)
                throw Failure(replyFailure);
            append(tokens, rendered.substr(position, found - position), position == 0, true);
            append(tokens, messages[i].content, false, false);
            position = found + markers[i].size();
        }
        std::string tail = rendered.substr(position);
        // Templates of models that can think before answering take "enable_thinking"; off, they open the answer
        // with an empty thought.
        if (template_.find("enable_thinking") != std::string::npos)
            tail += "<think>\n\n</think>\n\n";
        append(tokens, tail, false, true);
        return tokens;
    }

    std::string render(const std::vector<llama_chat_message>& messages) const
    {
        std::string buffer(4096, '\0');
        for (;;) {
            const int32_t length = llama_chat_apply_template(
                template_.c_str(), messages.data(), messages.size(), true, buffer.data(), int32_t(buffer.size()));
            if (length < 0)
                throw Failure(replyFailure);
            if (std::size_t(length) <= buffer.size()) {
                buffer.resize(std::size_t(length));
                return buffer;
            }
            buffer.resize(std::size_t(length));
        }
    }

    void append(std::vector<llama_token>& tokens, const std::string& text, bool first, bool controlTokens) const
    {
        if (text.empty() && !first)
            return;
        const bool addSpecial = first && llama_vocab_get_add_bos(vocab_);
        int32_t count =
            llama_tokenize(vocab_, text.data(), int32_t(text.size()), nullptr, 0, addSpecial, controlTokens);
        if (count == INT32_MIN)
            throw Failure(replyFailure);
        const std::size_t start = tokens.size();
        tokens.resize(start + std::size_t(-count));
        count = llama_tokenize(
            vocab_, text.data(), int32_t(text.size()), tokens.data() + start, -count, addSpecial, controlTokens);
        if (count < 0)
            throw Failure(replyFailure);
        tokens.resize(start + std::size_t(count));
    }

    // Keeps what the cache holds of the prompt's beginning and evaluates only the rest. False when cancelled.
    template <class Stopped>
    bool evaluatePrompt(const Stopped& stopped)
    {
        llama_memory_t memory = llama_get_memory(context_.get());
        // The last prompt token is always evaluated again: its logits choose the first token of the reply.
        std::size_t kept = std::min(commonPrefixLength(evaluated_, prompt_), prompt_.size() - 1);
        if (!llama_memory_seq_rm(memory, 0, llama_pos(kept), -1)) {
            llama_memory_clear(memory, true);
            kept = 0;
        }
        evaluated_.resize(kept);
        promptUse_ = ChatPromptUse{int(kept), int(prompt_.size() - kept)};
        for (std::size_t begin = kept; begin < prompt_.size(); begin += promptStep) {
            if (stopped())
                return false;
            const std::size_t end = std::min(prompt_.size(), begin + promptStep);
            evaluate(std::vector<llama_token>(
                         prompt_.begin() + std::ptrdiff_t(begin), prompt_.begin() + std::ptrdiff_t(end)),
                end == prompt_.size());
        }
        return true;
    }

    void evaluate(const std::vector<llama_token>& tokens, bool logitsOfLast)
    {
        llama_batch_ext* batch = batch_.get();
        llama_batch_ext_clear(batch);
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const int32_t index = llama_batch_ext_add_token(batch, 0, tokens[i]);
            const llama_pos position = llama_pos(evaluated_.size() + i);
            if (index < 0 || !llama_batch_ext_set_pos(batch, index, &position))
                throw Failure(replyFailure);
            if (logitsOfLast && i + 1 == tokens.size())
                llama_batch_ext_set_output_logits(batch, index, true);
        }
        if (llama_process(context_.get(), LLAMA_PROCESS_TYPE_DECODE, batch) != 0) {
            // A failed step may leave part of the batch in the cache; forget it all so the next prompt starts clean.
            llama_memory_clear(llama_get_memory(context_.get()), true);
            evaluated_.clear();
            throw Failure(replyFailure);
        }
        evaluated_.insert(evaluated_.end(), tokens.begin(), tokens.end());
        ModelCalls::running().guardExitAfterComputation();
    }

    llama_token mostLikelyToken() const
    {
        const float* logits = llama_get_logits_ith(context_.get(), -1);
        if (!logits)
            throw Failure(replyFailure);
        const int32_t count = llama_vocab_n_tokens(vocab_);
        return llama_token(std::max_element(logits, logits + count) - logits);
    }

    void appendPiece(llama_token token)
    {
        char buffer[256];
        int32_t length = llama_token_to_piece(vocab_, token, buffer, sizeof buffer, 0, false);
        if (length < 0) {
            std::string large(std::size_t(-length), '\0');
            length = llama_token_to_piece(vocab_, token, large.data(), int32_t(large.size()), 0, false);
            pending_.append(large.data(), std::size_t(std::max(0, length)));
            return;
        }
        pending_.append(buffer, std::size_t(length));
    }

    std::unique_ptr<llama_model, ModelFree> model_;
    std::unique_ptr<llama_context, ContextFree> context_;
    std::unique_ptr<llama_batch_ext, BatchFree> batch_;
    const llama_vocab* vocab_ = nullptr;
    std::string template_;
    int contextTokens_ = 0;
    std::int64_t heldBytes_ = 0;

    std::vector<llama_token> evaluated_; // what the cache holds, in order
    std::uint64_t generation_ = 0;
    std::vector<llama_token> prompt_;
    int maximumTokens_ = 0;
    int generated_ = 0;
    bool prompted_ = false;
    ChatPromptUse promptUse_;
    std::string pending_; // bytes written but not yet whole characters
};

struct ChatReply::Shared
{
    ChatEngine engine;
    std::atomic<std::uint64_t> latestGeneration{0};
    std::atomic<bool> closing{false}; // the model is going: the step in hand is the last
    // Declared last, so that its thread ends before the engine goes.
    SerialWorker worker{QStringLiteral("Chat model")};

    // Whether the reply of `generation` must end at this step.
    bool replyStopped(std::uint64_t generation, const std::stop_token& stop) const
    {
        return shouldStop(stop) || closing.load() || latestGeneration.load() != generation;
    }
};

ChatReply::ChatReply(std::weak_ptr<Shared> shared, std::uint64_t generation, ChatRequest request)
    : shared_(std::move(shared)), generation_(generation), request_(std::move(request))
{}

Task<std::optional<ChatEvent>> ChatReply::next()
{
    if (finished_)
        co_return std::nullopt;
    std::shared_ptr<Shared> owned = shared_.lock();
    if (!owned) {
        finished_ = true;
        co_return ChatEvent{QString(), ChatStop::cancelled};
    }
    // Not held across the step: the model's owner may let it go meanwhile, and the model then waits for the step in
    // hand to end before it goes.
    Shared* shared = owned.get();
    owned.reset();
    const std::uint64_t generation = generation_;
    const ChatRequest* request = &request_;
    auto step = shared->worker.run([shared, generation, request](std::stop_token stop) {
        const ModelCall call;
        const auto stopped = [&] { return shared->replyStopped(generation, stop); };
        if (!call || stopped())
            return ChatEvent{QString(), ChatStop::cancelled};
        return shared->engine.advance(generation, *request, stopped);
    });
    ChatEvent event = co_await step;
    finished_ = event.stop.has_value();
    co_return event;
}

ChatModel::ChatModel(std::shared_ptr<ChatReply::Shared> shared) : shared_(std::move(shared))
{}

ChatModel::~ChatModel()
{
    // The worker's thread ends after the step in hand, which this makes the last, and before the engine goes.
    shared_->closing = true;
}

Task<std::shared_ptr<ChatModel>> ChatModel::load(QString path, ChatModelOptions options)
{
    auto shared = std::make_shared<ChatReply::Shared>();
    ChatEngine* engine = &shared->engine;
    co_await shared->worker.run([engine, path, options] {
        const ModelCall call;
        if (!call)
            throw Failure(loadFailure);
        engine->load(path, options);
    });
    co_return std::shared_ptr<ChatModel>(new ChatModel(std::move(shared)));
}

ChatReply ChatModel::reply(ChatRequest request)
{
    return ChatReply(shared_, ++shared_->latestGeneration, std::move(request));
}

std::int64_t ChatModel::heldBytes() const
{
    return shared_->engine.heldBytes();
}

ChatPromptUse ChatModel::lastPromptUse() const
{
    return shared_->engine.promptUse();
}

int ChatModel::contextTokens() const
{
    return shared_->engine.contextTokens();
}

} // namespace zindle
