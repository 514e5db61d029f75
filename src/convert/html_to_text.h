// HTML (Shift_JIS, CR LF) to plain text laid out for 79 columns.
#pragma once

namespace velk {

enum scan_path : int;

// Appends the text form of source to destination. 1 on success, 0 on failure.
int html_to_text(const char* source, const char* destination);
// The same with the given form of the block tests in front of the byte steps.
int html_to_text(const char* source, const char* destination, scan_path path);

// Appends the text form of a stored document (JIS, Shift_JIS, EUC-JP or
// UTF-8 HTML) to destination: the same text as html_to_text gives for its
// copy by document_copy, made without that copy. 1 on success, 0 on failure.
int document_to_text(const char* source, const char* destination);
int document_to_text(const char* source, const char* destination, scan_path path);

}  // namespace velk
