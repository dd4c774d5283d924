#include "Cleanup/Rules/SelectionEdit.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using SelectionEdit::Edited;
using SelectionEdit::NotEdit;
using SelectionEdit::Unresolved;

struct Case
{
    QString selection;
    QString instruction;
    SelectionEdit::Result expected;
};

void PrintTo(const Case& value, std::ostream* out)
{
    *out << value.selection.toStdString() << " / " << value.instruction.toStdString();
}

class SelectionEdits : public ::testing::TestWithParam<Case>
{};

TEST_P(SelectionEdits, applyOnlyWhatIsSafe)
{
    const SelectionEdit::Result result = SelectionEdit::resolve(GetParam().selection, GetParam().instruction);
    EXPECT_EQ(result, GetParam().expected)
        << (std::holds_alternative<Edited>(result) ? std::get<Edited>(result).text.toStdString()
                                                   : std::string("not edited"));
}

INSTANTIATE_TEST_SUITE_P(SelectionEdit, SelectionEdits,
    ::testing::Values(Case{u"Let's meet at 3 pm."_s, u"make that 4"_s, Edited{u"Let's meet at 4:00 pm."_s}},
        Case{u"Let's meet at 3 pm."_s, u"change the time to five thirty"_s, Unresolved{}},
        Case{u"Call at 3:00 p.m."_s, u"make it 4 o'clock"_s, Edited{u"Call at 4:00 pm."_s}},
        Case{u"The call is at 3 pm"_s, u"make that 16"_s, Edited{u"The call is at 16:00"_s}},
        Case{u"from 3 pm to 5 pm"_s, u"make that 4"_s, Unresolved{}},
        Case{u"See you Tuesday."_s, u"replace Tuesday with Wednesday"_s, Edited{u"See you Wednesday."_s}},
        Case{u"Tuesday or Tuesdays?"_s, u"replace Tuesday with Friday"_s, Edited{u"Friday or Tuesdays?"_s}},
        Case{u"Tuesday and Tuesday"_s, u"replace Tuesday with Friday"_s, Unresolved{}},
        Case{u"a cat"_s, u"replace “a” with “the”"_s, Edited{u"the cat"_s}},
        Case{u"Some text"_s, u"please make it shorter"_s, Unresolved{}},
        Case{u"Some text"_s, u"fix the typo"_s, NotEdit{}}, Case{QString(16'001, u'a'), u"make that 4"_s, Unresolved{}},
        // "that" and "3.30" hold no hour said after "at", and "among" holds no "am".
        Case{u"Move that 3 boxes at 5 pm"_s, u"make it 6"_s, Edited{u"Move that 3 boxes at 6:00 pm"_s}},
        Case{u"Starts at 3.30, ends at 5 pm"_s, u"make it 6"_s, Edited{u"Starts at 3.30, ends at 6:00 pm"_s}},
        Case{u"Call at 3:30 among friends"_s, u"make it 4"_s, Edited{u"Call at 4:00 among friends"_s}}));

} // namespace
} // namespace zindle
