// The document index: the browser and the menu of commands on marked entries.
#pragma once

namespace velk {

extern bool browse_last_page;

void document_index();
bool document_menu(int n);
void conversion_menu();
void choose_html_view();
void choose_kanji_code();
void choose_option(const char* question, unsigned bit);
void add_bookmarks(const char* marks);
int queue_for_retrieval(const char* marks);
void edit_titles(const char* marks);
void edit_urls(const char* marks);

}  // namespace velk
