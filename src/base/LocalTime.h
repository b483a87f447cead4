#pragma once

// The local time zone, read once per run. With TZ unset, the C library looks at /etc/localtime
// again at every conversion of a local date and time: a file system call for each date a list
// reads. Naming that same file in TZ keeps the zone the system has and spares the look; a TZ set
// by the user is left as it is.
namespace LocalTime {

// First thing in main, before any thread starts: it sets the process environment.
void readZoneOnce();

} // namespace LocalTime
