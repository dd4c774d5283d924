/*
 * Checks how many leading bytes of a text can be passed on without splitting a UTF-8 character.
 */
#include "Networks/Chat/Utf8Pieces.h"

#include <gtest/gtest.h>

#include <string>

using zindle::wholeCharactersLength;

TEST(Utf8Pieces, HoldsBackOnlyACharacterThatIsNotFinished)
{
    struct Case
    {
        // The length counts bytes, not characters: "caf\xC3\xA9" is whole at 5, but without its
        // last byte only the 3 bytes before \xC3 are.
        std::string bytes;
        std::size_t whole;
    };
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    const std::string face = "\xF0\x9F\x98\x80"; // four bytes
    const Case cases[] = {
        {"", 0},
        {"plain", 5},
        {"caf\xC3\xA9", 5},
        {"caf\xC3", 3},
        {"a" + euro.substr(0, 2), 1},
        {"a" + euro, 4},
        {face.substr(0, 1), 0},
        {face.substr(0, 3), 0},
        {"ab" + face, 6},
        {"\x80\x80\x80\x80\x80", 5}, // stray continuation bytes never hold the text back
        {"a\xFF", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wholeCharactersLength(c.bytes), c.whole) << testing::PrintToString(c.bytes);
}
