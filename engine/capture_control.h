// What a window feature needs to put something else in place of the retained capture (a long trace
// the list reads from its file): the worker joined, what it handed over taken in, the discard
// question, and the capture dropped.
#pragma once

namespace tvr {

class CaptureControl {
public:
    // Joins the worker of an ended capture, if any.
    virtual void join_worker() = 0;
    // Takes in the frames the capture handed over.
    virtual void collect() = 0;
    // True when nothing unsaved would be lost, or the user agreed to discard it.
    virtual bool confirm_discard() = 0;
    // Drops the retained capture and everything the last capture left.
    virtual void reset() = 0;

protected:
    ~CaptureControl() = default;
};

} // namespace tvr
