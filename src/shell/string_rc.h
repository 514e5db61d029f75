// string.rc: the site's numbered messages, read into the message table.
#pragma once

namespace velk {

// False, after the report, on a line out of order or an overflowing area.
bool load_messages();

}  // namespace velk
