// The service's log: one line per event on standard error, flushed at once, so a log read
// while the service runs is whole up to its last line.
#pragma once

#include <cstddef>
#include <string>

// How much of a request path a log line shows.
inline constexpr size_t kLoggedPathRoom = 120;

void service_log(const std::string& line);
/* Writes "wom-service: LINE". line must hold no line break of its own. */
std::string service_logged_path(const std::string& path);
/* A request path as a log line shows it: cut to kLoggedPathRoom, and without the control
   characters that could forge a line of its own. */
