// Opening a recorded or exported trace in place of the retained frames, as the window's files feature
// asks for it, and the signal database the trace carries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tvr {

// A signal database a trace carries (an MF4 file's attachment), offered for loading after Open trace.
struct AttachedDatabase {
    std::string name; // the file name it was attached as, without folders
    std::string contents;
};

class TraceOpening {
public:
    // Reads the trace first; only one that opened replaces the capture, after the discard question.
    virtual void open_trace(const std::filesystem::path& path) = 0;
    // The signal database the trace last opened carries, if any.
    virtual const std::optional<AttachedDatabase>& attached_database() const = 0;

protected:
    ~TraceOpening() = default;
};

} // namespace tvr
