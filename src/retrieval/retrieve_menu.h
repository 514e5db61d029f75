// The retrieve menu over retr_lst.
#pragma once

namespace velk {

// True when a retrieval run from this menu stored at least one document.
bool retrieve_menu();

}  // namespace velk
