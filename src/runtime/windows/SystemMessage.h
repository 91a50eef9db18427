#pragma once

#include <string>

namespace qw {

// The system's sentence for a Win32 error code (GetLastError), without its line end or closing stop;
// "system error <code>" when the system has none. Any thread.
std::string SystemMessage(unsigned long code);

}  // namespace qw
