// The sort of index.tbl by retrieval date and time, oldest first.
#pragma once

namespace velk {

// Equal stamps keep their order. False, with the index unchanged, on any
// failure.
bool sort_index_by_date();

}  // namespace velk
