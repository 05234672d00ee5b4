#include "ui/shell/termination.h"

#include "ui/shell/main_window.h"

#include "core/stop_signals.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tvr {

namespace {

int wake[2] = {-1, -1}; // the handler writes a byte; the window thread reads it
QPointer<QWidget> target;

extern "C" void on_termination(int)
{
    const char byte = 1;
    ssize_t ignored = ::write(wake[1], &byte, 1);
    (void)ignored;
}

} // namespace

void close_on_termination(QWidget& window)
{
    target = &window;
    if (wake[0] >= 0)
        return;
    if (::pipe(wake) != 0)
        return; // the default action stays
    for (int fd : wake)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(wake[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(wake[0], bytes, sizeof bytes) > 0) {
        }
        static bool closing = false;
        if (closing)
            return;
        // The window was closed already (or is gone) while the program still runs: end it.
        if (!target || !target->isVisible()) {
            QCoreApplication::quit();
            return;
        }
        // Nobody may be there to answer a question: the unsaved capture goes to a recovery trace and
        // the window closes without asking.
        closing = true;
        if (auto* window = qobject_cast<MainWindow*>(target.data()))
            window->close_unattended();
        else
            target->close();
        closing = false;
    });
    catch_stop_signals(on_termination); // under nohup, a hang-up stays ignored
    // A file-size limit (ulimit -f) fails the write, which is handled like a full disk, instead of
    // ending the window with every retained frame.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace tvr
