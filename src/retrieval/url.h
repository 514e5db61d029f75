// URLs: which addresses are fetched (http:// in plain text, https:// in
// TLS), and the host, port and path of one.
#pragma once

#include <cstdint>

namespace velk {

inline constexpr int URL_SIZE = 129;  // 128 characters and NUL

inline constexpr uint16_t HTTP_PORT = 80;
inline constexpr uint16_t HTTPS_PORT = 443;

void url_split(const char* url, char* host, uint16_t& port, char* path);

// Begins with "https://" (letter case ignored).
bool url_is_https(const char* url);
// Begins with "http://" or "https://".
bool url_is_web(const char* url);
// True for an address of some scheme ("https:", "ftp:", "mailto:" ...): a
// letter, then letters, digits, '+', '-' or '.', then ':'.
bool url_has_scheme(const char* text);
inline uint16_t default_port(bool tls) { return tls ? HTTPS_PORT : HTTP_PORT; }
// "http://" or "https://".
inline const char* scheme_prefix(bool tls) { return tls ? "https://" : "http://"; }

}  // namespace velk
