/*
 * Feeds canned interpreter answers to the file workflow planner and the app command planner and
 * checks what they make of them. The helpers build a valid answer and spoil one part of it, and a
 * fake client returns it without a network. The planners then have to turn chosen IDs back into a
 * request or a step, or refuse with the right sentence. The candidates and the text offered to the
 * interpreter are checked as well.
 */
#include "Commands/Cloud/QarvPlanners.h"
#include "Doubles/RunLoop.h"
#include "Support/Json/Json.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

// A client whose transport returns the same body on each call. Requests are recorded through sent
// when it is given, and that vector must outlive the client; with null nothing is recorded.
VeraZoduCommandClient answering(QByteArray body, std::vector<QJsonObject>* sent = nullptr)
{
    return {8, [body, sent](QString, QJsonObject request) -> Task<QByteArray> {
                if (sent)
                    sent->push_back(request);
                co_return body;
            }};
}

// Starts from six good answers and spoils the one named by slot. The value "-" leaves that answer
// out, "probability" swaps it for an answer of the wrong type and ignores the value, and "unsure"
// lowers its confidence to 0.5. An empty slot name matches none, so the answer stays good.
QByteArray fileAnswer(const QString& slot, const QString& value, const QString& type = u"choice"_s)
{
    QJsonObject answers;
    const std::vector<std::pair<QString, QString>> slots{{u"intent"_s, u"copy_files"_s},
        {u"source_folder"_s, u"downloads"_s}, {u"count"_s, u"count_3"_s}, {u"file_type"_s, u"extension_PDF"_s},
        {u"destination"_s, u"file_dump"_s}, {u"ranking"_s, u"unspecified"_s}};
    for (const auto& [name, choice] : slots) {
        if (name == slot && value == u"-"_s)
            continue;
        QJsonObject answer{{u"type"_s, u"choice"_s}, {u"choice"_s, name == slot ? value : choice},
            {u"confidence"_s, 0.9}, {u"probabilities"_s, QJsonObject{{u"x"_s, 0.9}}}};
        if (name == slot && type == u"probability"_s)
            answer = {{u"type"_s, u"probability"_s}, {u"probability"_s, 0.95}};
        if (name == slot && type == u"unsure"_s)
            answer[u"confidence"_s] = 0.5;
        answers.insert(name, answer);
    }
    return QJsonDocument(QJsonObject{{u"kind"_s, u"file_workflow"_s}, {u"answers"_s, answers}}).toJson();
}

// Success and failure both come back as a string, JSON or the failure's sentence, so each case
// fits in one comparison.
std::string fileOutcome(QByteArray body)
{
    try {
        const auto request = testing::runTask(QarvFileWorkflowPlanner{answering(body)}.resolve(u"get my pdfs"_s));
        return QString::fromUtf8(writeJson(request.toJson())).toStdString();
    } catch (const Failure& failure) {
        return failure.sentence().toStdString();
    }
}

TEST(QarvFileWorkflowPlanner, takesOnlyConfidentSupportedSlots)
{
    // The slots are translated, not copied: count_3 becomes 3, extension_PDF becomes lower-case
    // "pdf", and an unspecified ranking becomes "latest".
    EXPECT_EQ(fileOutcome(fileAnswer({}, {})),
        R"({"count":3,"destination":"fileDump","fileType":{"kind":"extension","value":"pdf"},"ranking":"latest","source":"downloads"})");
    const std::string unsupported = "I couldn’t identify one safe file workflow. Say which folder, how many files, and "
                                    "that they should go to the file dump.";
    const std::string unsure =
        "I couldn’t tell which files you meant. Include the folder, number of files, and file type if needed.";
    const std::string invalid = "The file workflow interpreter returned an invalid plan.";
    EXPECT_EQ(fileOutcome(fileAnswer(u"destination"_s, u"-"_s)), invalid);
    // The intent is a supported one, but at 0.5 it is too uncertain, which gives a different
    // sentence from an unsupported choice.
    EXPECT_EQ(fileOutcome(fileAnswer(u"intent"_s, u"copy_files"_s, u"unsure"_s)), unsure);
    EXPECT_EQ(fileOutcome(fileAnswer(u"intent"_s, u"move_files"_s)), unsupported);
    EXPECT_EQ(fileOutcome(fileAnswer(u"count"_s, u"count_21"_s)), unsupported);
    EXPECT_EQ(fileOutcome(fileAnswer(u"file_type"_s, u"extension_tar.gz"_s)), unsupported);
    EXPECT_EQ(fileOutcome(fileAnswer(u"file_type"_s, u"category_Image"_s)), unsupported);
    EXPECT_EQ(fileOutcome(fileAnswer(u"ranking"_s, u"x"_s, u"probability"_s)), unsupported);
    // An answer of unknown type has a sentence of its own, apart from the three above.
    EXPECT_EQ(fileOutcome(R"({"kind":"file_workflow","answers":{"intent":{"type":"maybe"}}})"),
        "The natural action interpreter returned an invalid response.");
    // An unspecified count means one file, while a count that can't be read as a number gives
    // nothing instead of falling back to 1. A plus sign is accepted.
    EXPECT_EQ(QarvFileWorkflowPlanner::count(u"count_unspecified"_s), 1);
    EXPECT_EQ(QarvFileWorkflowPlanner::count(u"count_+7"_s), 7);
    EXPECT_EQ(QarvFileWorkflowPlanner::count(u"count_five"_s), std::nullopt);
}

VeraZoduPlanAnswer choiceOf(QString choice, std::map<QString, double> probabilities)
{
    return {VeraZoduPlanAnswer::Choice{std::move(choice), 0.9, std::move(probabilities)}};
}

TEST(VeraZoduPlanAnswer, isConfidentOnlyWithinRange)
{
    EXPECT_TRUE(VeraZoduPlanAnswer{0.2}.isConfident(0.7));
    EXPECT_FALSE(VeraZoduPlanAnswer{0.5}.isConfident(0.7));
    EXPECT_FALSE(choiceOf(u"a"_s, {}).isConfident(0.7));
    EXPECT_FALSE(choiceOf(u"a"_s, {{u"a"_s, 1.2}}).isConfident(0.7));
    EXPECT_TRUE(choiceOf(u"b"_s, {{u"a"_s, 0.9}}).isConfident(0.7));
    EXPECT_FALSE(VeraZoduPlanAnswer{0.9}.isConfident(1.5));
}

// One flag decides between a pressable button and an editable text field, so a control made here
// is never both.
AppCommandControl control(QString id, QString title, bool press = true)
{
    AppCommandControl made;
    made.id = std::move(id);
    made.role = press ? u"AXButton"_s : u"AXTextField"_s;
    made.title = std::move(title);
    made.supportsPress = press;
    made.supportsTextEntry = !press;
    made.editable = !press;
    return made;
}

AppCommandPlannerInput inputWith(std::vector<AppCommandControl> controls, QString goal)
{
    return {std::move(goal), {{5, u"org.example.Mail.desktop"_s, u"Mail"_s}, std::move(controls), {}, {}}, {}, {}, 0};
}

// A step answer carries a probability that the goal is complete and the IDs of a target and an
// action. The text to enter isn't part of it.
QByteArray stepAnswer(double complete, const QString& target, const QString& action)
{
    const auto choice = [](const QString& id) {
        return QJsonObject{{u"type"_s, u"choice"_s}, {u"choice"_s, id}, {u"confidence"_s, 0.9},
            {u"probabilities"_s, QJsonObject{{id, 0.9}}}};
    };
    return QJsonDocument(
        QJsonObject{{u"kind"_s, u"ui_step"_s},
            {u"answers"_s,
                QJsonObject{
                    {u"goal_complete"_s, QJsonObject{{u"type"_s, u"probability"_s}, {u"probability"_s, complete}}},
                    {u"target"_s, choice(target)}, {u"action"_s, choice(action)}}}})
        .toJson();
}

TEST(QarvAppCommandPlanner, offersUsableControlsAndRebuildsTheStep)
{
    std::vector<AppCommandControl> controls;
    for (int index = 0; index < 30; ++index)
        controls.push_back(control(u"ax.%1"_s.arg(index), u"Item %1"_s.arg(index)));
    controls.push_back(control(u"ax.field"_s, u"Subject\nline"_s, false));
    AppCommandControl secret = control(u"ax.secret"_s, u"Password"_s, false);
    secret.secure = true;
    controls.push_back(secret);
    auto input = inputWith(controls, u"type hello into the subject"_s);
    const auto targets = QarvAppCommandPlanner::targetCandidates(input);
    // Of the 32 controls 24 are kept. The client tests show a request with 25 targets being
    // refused, so the two limits have to stay in step.
    ASSERT_EQ(targets.size(), 24u);
    // The goal mentions "subject", which lifts the field from near the end of the list to the
    // front. The rest follow by ID compared as text, so ax.10 comes before ax.2.
    EXPECT_EQ(targets[0].control.id, u"ax.field"_s);
    EXPECT_EQ(targets[0].candidate.description,
        u"AXTextField | title: Subjectline | editable"_s); // the line feed is dropped
    EXPECT_EQ(targets[1].control.id, u"ax.0"_s);
    EXPECT_EQ(targets[2].control.id, u"ax.1"_s);
    EXPECT_EQ(targets[3].control.id, u"ax.10"_s);
    QStringList actions;
    for (const auto& action : QarvAppCommandPlanner::actionCandidates(input, targets))
        actions.append(action.id);
    EXPECT_EQ(actions, (QStringList{u"press"_s, u"enter_text"_s}));

    std::vector<QJsonObject> sent;
    const auto plan = [&](QByteArray answer) {
        return testing::runTask(QarvAppCommandPlanner{answering(answer, &sent)}.plan(input));
    };
    // The answer names just target_0 and enter_text. The planner looks up ax.field by position and
    // takes "hello" from the goal.
    EXPECT_EQ(plan(stepAnswer(0.2, u"target_0"_s, u"enter_text"_s)),
        AppCommandPlan::next({AppCommandStep::EnterText{u"ax.field"_s, u"hello"_s}}));
    EXPECT_TRUE(
        sent.back().value(u"accessibility_text"_s).toString().startsWith(u"Application: Mail\nNext step: 1\n"_s));
    // From 0.7 on the goal counts as complete, before target and action are looked at: neither
    // target_99 nor "x" exists, yet no error is raised. At 0.69 the step is read, and target_30
    // lies outside 0 to 23, so it throws.
    EXPECT_EQ(plan(stepAnswer(0.7, u"target_99"_s, u"x"_s)), AppCommandPlan::complete());
    EXPECT_THROW(plan(stepAnswer(0.69, u"target_30"_s, u"press"_s)), AppCommandAutomationError);
    try {
        // target_1 is ax.0, a button, which can't take text. Both IDs are valid by themselves; it
        // is the pair that is refused.
        plan(stepAnswer(0.1, u"target_1"_s, u"enter_text"_s));
        ADD_FAILURE();
    } catch (const AppCommandAutomationError& error) {
        EXPECT_EQ(error.sentence(), u"This app does not support the requested action: enter text."_s);
    }
    secret.enabled = true;
    auto hidden = control(u"ax.h"_s, u"Hidden"_s);
    hidden.visible = false;
    try {
        // One control is secure and the other invisible, so no target is left. The error speaks of
        // the controls and not of the empty body the client would return.
        testing::runTask(QarvAppCommandPlanner{answering({})}.plan(inputWith({secret, hidden}, u"press"_s)));
        ADD_FAILURE();
    } catch (const AppCommandAutomationError& error) {
        EXPECT_EQ(error.sentence(), u"Mail did not expose usable Accessibility controls."_s);
    }
}

TEST(QarvAppCommandPlanner, writesABoundedPictureOfTheApp)
{
    auto input = inputWith({control(u"ax.0"_s, QString(400, u'x'))}, u"go on"_s);
    for (int index = 0; index < 20; ++index)
        input.history.push_back({index, {AppCommandStep::Press{u"ax.0"_s}}, u"Pressed %1."_s.arg(index), true});
    input.stepIndex = 20;
    const auto targets = QarvAppCommandPlanner::targetCandidates(input);
    // The limit of 300 covers the whole description, role and "title:" included, not the title of
    // 400 alone.
    EXPECT_EQ(targets[0].candidate.description.size(), 300);
    const QString text = QarvAppCommandPlanner::accessibilityText(input, targets);
    // Steps are written counting from 1, so index 20 is step 21 and entry 8 is step 9. Of the 20
    // entries the last 12 are kept, 8 to 19, and "Pressed 7." is the first to drop out.
    EXPECT_TRUE(text.contains(u"Next step: 21\nVerified step 9: Pressed 8.\n"_s));
    EXPECT_FALSE(text.contains(u"Pressed 7."_s));
}

} // namespace
} // namespace zindle
