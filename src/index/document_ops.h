// Operations on the stored documents of the marked entries.
#pragma once

namespace velk {

void view_documents(const char* marks);
void print_documents(const char* marks);
void save_documents(const char* marks);
bool move_documents(const char* marks);
bool erase_documents(const char* marks);
bool ask_temp_drive(char* path);

}  // namespace velk
