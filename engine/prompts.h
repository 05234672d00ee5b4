// What the engine asks the user: a message box or question, and a file to save to.
#pragma once

#include <filesystem>
#include <string>

namespace tvr {

enum class MessageIcon { error, warning, information, question, none };
enum class MessageButtons { ok, yes_no };
enum class MessageAnswer { ok, yes, no, action };

// A modal message box owned by the main window. Texts are UTF-8.
struct Message {
    std::string caption;
    std::string text;
    MessageIcon icon = MessageIcon::information;
    MessageButtons buttons = MessageButtons::ok;
    bool default_no = false; // yes_no only: the second button (No) is the default
    // ok only: a second button with this text (e.g. "Plot"); pressing it answers `action`.
    std::string action = {};
};

class Prompts {
public:
    // Shows a modal box and returns the button pressed (ok for an ok box).
    virtual MessageAnswer message_box(const Message& box) = 0;

protected:
    ~Prompts() = default;
};

// The save-file chooser's uses, each with its own filter and default extension.
enum class FileChoice {
    recording,  // "ASC recording (*.asc)", default "asc"
    export_can, // "ASC CAN log (*.asc)", default "asc"
    export_lin, // "LIN trace CSV (*.csv)" then "Nelvar LIN trace (*.asc)", default "csv"
};

class FileChooser {
public:
    // The save-file chooser; an empty path when the user cancels.
    virtual std::filesystem::path choose_file(FileChoice use) = 0;

protected:
    ~FileChooser() = default;
};

} // namespace tvr
