// Ctrl-C and SIGTERM during a conversion: the reading stops at the next block, and the output that
// would have replaced the target is removed instead of being left beside it.
#pragma once

namespace tvr::convert_cli {

// While it lives, an interrupt is noted instead of ending the process; the handlers before it come
// back when it ends.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // The signal that came (SIGINT, SIGTERM, ...), 0 while none did.
    static int signal();
};

} // namespace tvr::convert_cli
