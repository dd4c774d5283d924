#pragma once
// Splitting the bytes that a language model writes, one token at a time, into whole UTF-8 characters: a token may
// end in the middle of a character, whose remaining bytes come with the next. Any thread.

#include <string_view>

namespace zindle {

// The length of the longest prefix of `bytes` that ends on a character boundary. The bytes of a character that is
// still incomplete at the end are left out; bytes that can begin no character count as whole, so that they never
// hold the text back.
std::size_t wholeCharactersLength(std::string_view bytes);

} // namespace zindle
