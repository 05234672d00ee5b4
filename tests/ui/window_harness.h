// The main window as the window tests drive it: offscreen at a fixed size, answered by fake dialogs,
// ticked by the test rather than the timer. A test class derives from it after QObject and opens and
// closes the window in its init() and cleanup() slots.
#pragma once

#include "tests/ui/fake_dialogs.h"
#include "ui/shell/main_window.h"

#include <memory>

template <class Dialogs = FakeDialogs> class WindowHarness {
protected:
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<tvr::MainWindow> window;

    tvr::MainWindow& w() { return *window; }
    const tvr::Controls& k() { return window->ui(); }

    void open_window()
    {
        dialogs = std::make_unique<Dialogs>();
        window = std::make_unique<tvr::MainWindow>(*dialogs);
        window->tick_timer().stop();
        window->resize(1260, 820);
        window->show();
    }
    void close_window()
    {
        window->engine().capture().saved(); // no discard question while tearing down
        window.reset();
        dialogs.reset();
    }
};
