// Where a trace writer's bytes go: a file on disk, a recording part, standard output, memory.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvr {

// One byte destination. Every failure throws std::runtime_error with the user-facing text the output
// was made with ("Disk recording failed; capture stopped" for a recording part, "Write failed; output
// is incomplete" for an export); nothing about the caller's state is decided here.
class TraceOutput {
public:
    // Releases the destination. An output that replaces a file leaves the old file untouched unless
    // close() succeeded. Never throws.
    virtual ~TraceOutput() = default;

    // Appends all bytes, retrying partial and interrupted writes. On failure the bytes taken before it
    // stay written (size() counts them) and the exception says why.
    virtual void write(std::string_view bytes) = 0;

    // Bytes written so far: the offset the next write() lands at.
    virtual std::uint64_t size() const = 0;

    // Whether rewrite() and cut() work here. A pipe or standard output cannot: a writer that would patch
    // its header (BLF's totals) then leaves the provisional figures in place.
    virtual bool positioned() const { return false; }

    // Overwrites bytes already written, at `offset` (offset + bytes.size() <= size()); the end of the
    // output stays where it is. Throws when it fails or when positioned() is false.
    virtual void rewrite(std::uint64_t offset, std::string_view bytes);

    // Cuts the output back to its first `size` bytes (after a failed write, back to the end of the last
    // complete record). Throws when it fails or when positioned() is false.
    virtual void cut(std::uint64_t size);

    // Hands the written bytes to stable storage (fsync, retried when interrupted). Throws on failure.
    virtual void flush() = 0;

    // A recording part made under a hidden name takes the name it was made for, now that it holds its
    // header: no part is ever seen without one. Throws when the name was taken meanwhile. Outputs
    // created under their own name do nothing.
    virtual void publish() {}

    // Throws when the file is no longer reached by its name: deleted, its folder deleted or renamed, or
    // another file put in its place. What is written then would be lost. Nothing for other outputs.
    virtual void check_named() const {}

    // Completes the output: releases the handle, and for an output that replaces a file puts the new
    // file in place of the old one. Throws on failure; a second call does nothing.
    virtual void close() = 0;
};

} // namespace tvr
