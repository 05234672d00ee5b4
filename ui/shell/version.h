// The program's edition and version, shown in the title bar and the header.
#pragma once

namespace tvr {

inline constexpr char edition[] = "Viewer";
inline constexpr char version[] = "0.4.24";

} // namespace tvr
