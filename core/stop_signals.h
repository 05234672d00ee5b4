// The one way both programs (tracelet-record and the window) catch the signals that ask them to end:
// SIGINT, SIGTERM and SIGHUP go to `handler`, except a hang-up that is ignored already (started under
// nohup), which stays ignored. POSIX only; the Windows programs use console control handlers.
#pragma once

namespace tvr {

// `handler` runs in signal context: it may only use async-signal-safe calls. SA_RESTART is set, so
// that interrupted system calls are resumed.
void catch_stop_signals(void (*handler)(int));

} // namespace tvr
