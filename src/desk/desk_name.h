#pragma once

#include <string>

// A desk signs its acknowledgements and reports under a name of its own: the
// server refuses a desk's audit rows under a console's name, which would pass
// for that console's.

// Whether name is a console's in console_logins, asked with the desk's login.
// Throws SiteServerError when the server cannot be asked.
bool desk_name_taken(const std::string& desk_connection, const std::string& name);

// The one line that refuses such a desk at start.
std::string desk_name_taken_line(const std::string& name);
