// config.rc: the site's settings file, read into the settings record.
#pragma once

namespace velk {

class file;

// True when line matches key (prefix, any case) and holds "="; out then
// holds the cleaned value, at most max bytes (out has max + 1).
bool config_value(char* out, const char* line, const char* key, int max);
// Empty lines and lines starting with ";" or "#" carry no setting.
bool is_config_comment(const char* line);
// Opens config.rc for reading, or reports the file error.
bool open_config_rc(file& in);
// The defaults, then every line of config.rc over them.
bool parse_config();

}  // namespace velk
