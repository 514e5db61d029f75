// Mail drafts written from the draft section of config.rc.
#pragma once

namespace velk {

// Writes a new draft.NNN in the temporary directory for address (the text
// after "mailto:") with subject; 1 when a draft was written.
int mail_draft(const char* address, const char* subject);

}  // namespace velk
