// The retrieval list after a run: what failed stays, with the reason.
#pragma once

namespace velk {

struct run_report;

// The comment line that precedes a failed address in the kept list.
inline constexpr const char KEPT_REASON_MARK[] = ";! not fetched: ";

// After a run that stored something, with OPT_DELETE_LIST set: the list is
// deleted when every address line of it stored a document; otherwise it is
// rewritten to hold its comment lines and the address lines that stored
// nothing, each failed one after a comment line with its reason (reasons
// of an earlier run replaced). False when the list could not be rewritten;
// it is then left as it was.
bool list_after_run(const char* list_path, const run_report& run);

}  // namespace velk
