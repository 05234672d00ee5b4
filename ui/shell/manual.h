// Where the user manual is and how opening it is reported.
#pragma once

#include "engine/window.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tvr {

inline constexpr char manual_file_name[] = "Nelvar_Tracelet_End_User_Manual.pdf";

// Places to look, in order: the "docs" folder beside the program, then the installed data folder
// (relative to the program, then the configured prefix). Throws "Cannot locate the application
// folder." when the program folder is unknown.
QStringList manual_candidates(const QString& program_folder);

// The box to show after an attempt to open the manual, or nothing when the viewer started.
// `found` is the first candidate that exists (empty when none does); `opened` whether the desktop
// started a viewer for it.
std::optional<Message> manual_outcome(const QStringList& candidates, const QString& found, bool opened);

} // namespace tvr
