// Address resolution: a link's address made absolute against its document's base.
#pragma once

namespace velk {

// Absolute address of relative against base into result (130 bytes); 0 when
// none can be made.
int url_resolve(const char* relative, const char* base, char* result);

}  // namespace velk
