// Character references in text.
#pragma once

namespace velk {

void decode_entities(char* text);

}  // namespace velk
