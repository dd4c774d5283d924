/*
 * Sends a fixed list of dictated sentences through the cleanup chain with the local model and
 * judges each final text by the fragments it must and must not contain. run warms the model up,
 * then cleans the cases one after another with a shared prompt, prints a line for each and gathers
 * them in a JSON report. The exit status is 0 only when every case passes and the report is
 * written.
 */
#include "Verification/FormattingVerification.h"

#include "Cleanup/Prompts/CleanupPolicy.h"
#include "Comparison/CleanupChain.h"
#include "Speech/Local/LocalModels.h"
#include "Storage/AppPaths.h"
#include "Support/Async/Failure.h"
#include "Verification/VerificationSupport.h"

#include <QJsonArray>
#include <QJsonObject>

namespace zindle {

using namespace Qt::StringLiterals;

namespace {

// The report names the cleanup model a dictation uses by default, whatever file this run loaded.
const QString reportedModel = QStringLiteral("mlx-community/Qwen2.5-1.5B-Instruct-4bit");

// Reduces an answer to its bare words, so that " 2 Bananas. " becomes "2 bananas". The outer
// spaces go first, since a trailing space would hide the dot from the loops.
QString trimmedDots(QString text)
{
    text = text.trimmed().toLower();
    while (text.startsWith(u'.'))
        text.remove(0, 1);
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace

const std::vector<FormattingVerification::Case>& FormattingVerification::cases()
{
    // Each entry holds a name, the dictated text, the fragments required and the fragments
    // forbidden. The fragments are in lower case because judge lowers the output before it
    // searches. A "\n" asks for a line break and "\n\n" for a blank line between paragraphs. judge
    // knows "bananas" and "noise only" by name, so renaming either means changing it there too.
    static const std::vector<Case> list{
        {u"direct questions"_s, u"Are you free tomorrow. Can we meet at six."_s,
            {u"are you free tomorrow?"_s, u"can we meet at six?"_s}, {}},
        {u"indirect question"_s, u"I wonder when John arrives. Tell me when John arrives."_s,
            {u"i wonder when john arrives"_s, u"tell me when john arrives"_s}, {u"?"_s}},
        {u"topic paragraphs"_s,
            u"The design is approved. We can start building tomorrow. On another topic the invoice is still unpaid. "
            u"Please chase it on Friday."_s,
            {u"design"_s, u"approved"_s, u"tomorrow"_s, u"invoice"_s, u"unpaid"_s, u"friday"_s, u"\n\n"_s}, {}},
        {u"list and question"_s, u"Shopping list: milk, bread and two apples. Can you get them today."_s,
            {u"milk"_s, u"bread"_s, u"2"_s, u"apples"_s, u"\n"_s, u"can you get them today?"_s}, {}},
        {u"requirements"_s,
            u"There are three changes I need: add a dark mode, make the text larger, and show the last three "
            u"dictations."_s,
            {u"dark mode"_s, u"text larger"_s, u"dictations"_s, u"\n"_s}, {}},
        {u"bananas"_s, u"Add a bunch of bananas to the shopping list, no actually only 2 bananas."_s,
            {u"2"_s, u"banana"_s}, {u"bunch"_s, u"actually"_s, u"milk"_s, u"bread"_s}},
        {u"list"_s, u"Shopping list: milk, bread and six apples, no actually two apples."_s,
            {u"milk"_s, u"bread"_s, u"2"_s, u"apple"_s, u"\n"_s}, {u"six"_s, u"actually"_s}},
        {u"date"_s, u"Send the draft on Tuesday, sorry Wednesday. Do not send the invoice."_s,
            {u"wednesday"_s, u"not"_s, u"invoice"_s}, {u"tuesday"_s, u"sorry"_s}},
        {u"ordinary actually"_s, u"I actually enjoyed the film. I don't want a refund."_s,
            {u"actually"_s, u"don't"_s, u"refund"_s}, {}},
        {u"steps"_s, u"First open the app, second choose a file, third press save."_s,
            {u"1."_s, u"2."_s, u"3."_s, u"open"_s, u"choose"_s, u"save"_s}, {}},
        {u"uncertainty"_s, u"Um I think the budget is approximately forty pounds."_s,
            {u"i think"_s, u"approximately"_s, u"40"_s}, {}},
        {u"instruction content"_s, u"Explain what a bullet point is."_s, {u"explain what a bullet point is"_s},
            {u"a bullet point is a"_s}},
        {u"noise only"_s, u"(clears throat) Ummm, uh... [coughing]"_s, {}, {}},
        {u"noise and speech"_s, u"Ummm, I think (clears throat) the budget is about £40."_s,
            {u"i think"_s, u"about"_s, u"40"_s}, {u"clears throat"_s, u"umm"_s, u"cough"_s}},
    };
    return list;
}

// Looks for fragments anywhere in the output, so wording around them is free. An empty list is met
// by any output.
bool FormattingVerification::judge(const Case& check, const QString& output)
{
    // Stricter than the fragments: "2 Bananas." passes, while "Add 2 bananas" fails although it
    // contains both required pieces.
    if (check.name == u"bananas" && trimmedDots(output) != u"2 bananas")
        return false;
    // Pure noise must leave nothing at all; even a single space fails.
    if (check.name == u"noise only")
        return output.isEmpty();
    const QString lower = output.toLower();
    return std::all_of(
               check.required.begin(), check.required.end(), [&](const QString& s) { return lower.contains(s); }) &&
        std::none_of(
            check.forbidden.begin(), check.forbidden.end(), [&](const QString& s) { return lower.contains(s); });
}

// Builds the prompt with the options on and keeps it up to and including the closing vocabulary
// tag, dropping what follows. The prompt must contain that tag, since the cut is worked out from
// its position. Backtrack and lists match the options that run gives the chain, so model and rules
// work to the same settings.
QString FormattingVerification::localPromptOpening()
{
    CleanupOptions options;
    options.british = true;
    options.backtrack = true;
    options.lists = true;
    const QString prompt = localCleanupPrompt(options);
    const QString closing = QStringLiteral("</vocabulary>");
    return prompt.left(prompt.indexOf(closing) + closing.size());
}

Task<int> FormattingVerification::run(QString output)
{
    LocalModels models(LocalModelsSetup{.modelsRoot = AppPaths::modelsFolder()});
    const QString prompt = localPromptOpening();
    QJsonArray reports;
    bool passed = true;
    try {
        // Warmed up before the loop, so the first case's seconds don't include the warm-up.
        co_await Verification::awaitWarmUp(models);
        for (const Case& check : cases()) {
            const std::int64_t start = Verification::wallMilliseconds();
            QString draft;
            const CleanedTranscript cleaned =
                co_await CleanupChain::clean(check.input, {.backtrack = true, .lists = true}, [&](QString formatted) {
                    // Keeps the model's own answer in draft as it passes to the chain, so the
                    // report can show it beside the final text. The pointer stays valid because
                    // the chain is awaited while draft is in scope.
                    return Verification::keepingAnswer(models.clean(std::move(formatted), prompt, {}), &draft);
                });
            // When the chain settles a case without the model, the draft would be empty; the
            // prepared text stands in for it.
            if (!cleaned.modelCalled)
                draft = cleaned.prepared.text;
            // The verdict falls on the chain's final text, not on the model's draft.
            const bool verdict = judge(check, cleaned.text);
            reports.append(QJsonObject{
                {QStringLiteral("case"), check.name},
                {QStringLiteral("raw"), check.input},
                {QStringLiteral("output"), cleaned.text},
                {QStringLiteral("passed"), verdict},
                {QStringLiteral("rejection"), cleaned.rejection.value_or(QStringLiteral("none"))},
                {QStringLiteral("modelDraft"), draft},
                {QStringLiteral("deterministic"), cleaned.prepared.complete},
                {QStringLiteral("seconds"), Verification::secondsSince(start)},
            });
            Verification::printLine(check.name + QStringLiteral(": ") + (verdict ? u"PASS"_s : u"FAIL"_s) +
                QStringLiteral(" · ") + cleaned.text);
            // A failed case doesn't stop the loop, so the report covers the whole list.
            passed = passed && verdict;
        }
    } catch (const std::exception&) {
        // An exception in the warm-up or in any case ends the run with status 1, and the results
        // gathered so far are not written.
        Verification::printLine(sentenceOf(std::current_exception()));
        co_return 1;
    }
    const QJsonObject report{
        {QStringLiteral("passed"), passed},
        {QStringLiteral("cases"), reports},
        {QStringLiteral("model"), reportedModel},
        {QStringLiteral("cloudUsed"), false},
    };
    // A report that can't be written gives status 1 even if every case passed, so status 0 means
    // that the report exists.
    if (!Verification::writeReport(output, report)) {
        Verification::printLine(QStringLiteral("The report could not be written to ") + output + u'.');
        co_return 1;
    }
    co_return passed ? 0 : 1;
}

} // namespace zindle
