// Weak stand-ins for the parts still being built on other branches; the
// real definitions replace them at link time.
#include "index/document_menu.h"
#include "platform/services.h"
#include "retrieval/bookmarks.h"
#include "retrieval/http_get.h"
#include "retrieval/retrieve_menu.h"
#include "shell/maintenance_menu.h"
#include "transport/net.h"

namespace velk {

__attribute__((weak)) extern const char transport_word[] = "Packet Driver";

}  // namespace velk
