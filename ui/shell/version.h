// The program's edition and version, shown in the title bar and the header.
#pragma once

#include "core/version.h"

namespace tvr {

inline constexpr char edition[] = "Viewer";

} // namespace tvr
