// Character references in text.
#pragma once

namespace velk {

// One pass over a NUL-terminated text: the eight references of quotes,
// ampersands and angle brackets become their characters; a character made
// by this pass is not looked at again until the next pass.
void decode_entities(char* text);

// The same pass over text[start, length), for a text whose "&"s before start
// can never complete a reference. Updates length and returns the position
// from which the next pass has to look, so that a caller that only appends
// to the text can run the pass before every byte at constant cost.
int decode_entities_from(char* text, int& length, int start);

}  // namespace velk
