// Draws the manual's picture of a long trace in the trace browser: indexed whole, a byte signal
// plotted over all of it, and a find by data bytes under way.
//   tracelet-big-trace-shot <trace> <picture.png>     (bench/big_trace_files writes such traces)
#include "ui/bigtrace/trace_browser.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <cstdio>

namespace {

void wait_for(const std::function<bool()>& done)
{
    while (!done()) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tracelet-big-trace-shot TRACE PICTURE.png\n");
        return 2;
    }
    try {
        tvr::TraceBrowser* browser = tvr::open_in_browser(argv[1], 1000, nullptr);
        if (!browser) {
            std::fprintf(stderr, "%s is too short for the browser\n", argv[1]);
            return 1;
        }
        browser->resize(1280, 800);
        wait_for([&] { return browser->trace().progress().done; });
        browser->findChildren<QLineEdit*>()[3]->setText(QStringLiteral("101 2 2"));
        browser->plot(QStringLiteral("101 2 2"));
        wait_for([&] { return !browser->busy(); });
        browser->go_to_time(QStringLiteral("123.4"));
        browser->set_find_by_data(true);
        browser->findChildren<QLineEdit*>()[1]->setText(QStringLiteral("DE AD BE EF"));
        browser->find(QStringLiteral("DE AD BE EF"), true);
        QElapsedTimer shown;
        shown.start();
        wait_for([&] { return shown.elapsed() > 250; });
        const bool saved = browser->grab().save(QString::fromLocal8Bit(argv[2]), "PNG");
        browser->cancel();
        delete browser;
        return saved ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
