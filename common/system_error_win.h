// The system's own text for a Windows error code, for messages that tell the user why.
#pragma once

#include <string>

namespace common {

// FormatMessage's text for `code`, without the trailing line break and full stop; "error N"
// when the system has no text for it.
std::string SystemErrorText(unsigned long code);

}  // namespace common
