// The window's guards against losing a capture or acting by accident: a close after the recording
// failed at its last write, No as the discard question's default, and the mouse wheel over drop-downs.
#include "core/formats/trace.h"
#include "engine/engine.h"
#include "engine/recovery.h"
#include "tests/support/qtest_suites.h"
#include "tests/ui/fake_dialogs.h"
#include "tests/ui/window_harness.h"
#include "ui/shell/main_window.h"
#include "ui/shell/termination.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <csignal>
#include <fstream>
#include <functional>
#include <stdexcept>

using namespace tvr;

namespace {

constexpr const char* discard_text = "Discard the capture without exporting all captured data?";

struct TraceDialogs : FakeDialogs {
    std::filesystem::path trace;
    std::filesystem::path choose_trace(QWidget*, const QString&) override { return trace; }
};

// A recording part whose writes succeed and whose flush at the close fails, as on a full disk.
class FlushFailsFile final : public TraceOutput {
public:
    void write(std::string_view bytes) override { written += bytes.size(); }
    std::uint64_t size() const override { return written; }
    void flush() override { throw std::runtime_error("Recording flush failed"); }
    void close() override {}

private:
    std::uint64_t written = 0;
};

// One notch of the wheel over `widget`, delivered as the window system delivers it (the application
// passes an unused one on to the parents and gives the focus by the focus policy).
void wheel(QWidget* widget, int delta)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event); // sendEvent would make it a synthesized event
}

} // namespace

class SafeguardTest : public QObject, WindowHarness<TraceDialogs> {
    Q_OBJECT

private slots:
    void init() { open_window(); }
    void cleanup() { close_window(); }

    void close_after_the_recording_failed_at_its_close_keeps_the_frames()
    {
        QTemporaryDir dir;
        w().engine().capture().set_recording_path(std::filesystem::path(dir.path().toStdU16String()) /
                                                  "run.asc");
        w().engine().seams().recording_files = [](const std::filesystem::path&) {
            return std::make_unique<FlushFailsFile>();
        };
        w().set_record_to_disk(true);
        k().demo->click();
        w().tick();
        QVERIFY(w().engine().active());

        // Closing stops the capture; the recording's flush fails: the error is shown and the window
        // stays, with the frames in memory as the only copy.
        QVERIFY(!w().close());
        QVERIFY(w().isVisible());
        QCOMPARE(dialogs->shown.back().text, std::string("Recording flush failed"));
        QCOMPARE(w().status_text(), QStringLiteral("Recording flush failed"));
        QVERIFY(!w().engine().active() && w().engine().store().size() == 24);

        // The next close asks, and only Yes lets the frames go.
        dialogs->answers = {MessageAnswer::no};
        QVERIFY(!w().close());
        QCOMPARE(dialogs->shown.back().text, std::string(discard_text));
        dialogs->answers = {MessageAnswer::yes};
        QVERIFY(w().close());
    }

    void termination_signal_keeps_the_capture_without_asking()
    {
#ifdef _WIN32
        QSKIP("Windows ends a window program through its window messages");
#else
        QTemporaryDir dir;
        const std::filesystem::path folder = std::filesystem::path(dir.path().toStdU16String()) / "recovery";
        w().set_recovery_folder(folder);
        close_on_termination(w());
        k().demo->click();
        w().tick();
        w().engine().add_marker(1);
        QVERIFY(w().engine().active());
        ::raise(SIGTERM);
        // Nobody is asked (a session manager would wait, then kill): the window closes at once.
        QTRY_VERIFY(!w().isVisible());
        QVERIFY(dialogs->shown.empty());
        QVERIFY(!w().engine().active()); // stopped as by Stop
        const std::vector<std::filesystem::path> kept = recovery_traces(folder);
        QCOMPARE(kept.size(), std::size_t{1});
        const Trace trace = read_trace(kept.front());
        QCOMPARE(trace.frames.size(), w().engine().store().size());
        QCOMPARE(trace.markers.size(), std::size_t{1});
        // A file-size limit fails a write instead of ending the window.
        struct sigaction xfsz = {};
        QCOMPARE(sigaction(SIGXFSZ, nullptr, &xfsz), 0);
        QVERIFY(xfsz.sa_handler == SIG_IGN);
#endif
    }

    void next_start_offers_to_open_and_delete_what_was_kept()
    {
        QTemporaryDir dir;
        const std::filesystem::path folder = std::filesystem::path(dir.path().toStdU16String());
        const std::filesystem::path kept = folder / "unsaved-capture-2027-01-03_22-14-05.asc";
        std::ofstream(kept, std::ios::binary)
            << "base hex timestamps absolute\r\n0.000000 1 123 Rx d 1 01\r\n0.001000 1 124 Rx d 1 02\r\n";
        w().set_recovery_folder(folder);
        // Opened, and kept for now.
        dialogs->answers = {MessageAnswer::yes, MessageAnswer::no};
        w().offer_recovery();
        QCOMPARE(dialogs->shown.size(), std::size_t{2});
        QVERIFY(dialogs->shown[0].text.find("unsaved-capture-2027-01-03_22-14-05.asc") != std::string::npos);
        QVERIFY(dialogs->shown[1].default_no);
        QCOMPARE(w().engine().store().size(), std::size_t{2});
        QVERIFY(std::filesystem::exists(kept));
        // At the next start: not opened, deleted.
        dialogs->shown.clear();
        dialogs->answers = {MessageAnswer::no, MessageAnswer::yes};
        w().offer_recovery();
        QCOMPARE(dialogs->shown.size(), std::size_t{2});
        QVERIFY(!std::filesystem::exists(kept));
        dialogs->shown.clear();
        w().offer_recovery(); // nothing left: nothing asked
        QVERIFY(dialogs->shown.empty());
    }

    void discard_question_defaults_to_no_everywhere()
    {
        QTemporaryDir dir;
        const std::filesystem::path trace = std::filesystem::path(dir.path().toStdU16String()) / "t.asc";
        // The question comes once the trace has opened: it must be one.
        std::ofstream(trace, std::ios::binary)
            << "base hex timestamps absolute\r\n0.000000 1 123 Rx d 1 01\r\n";
        dialogs->trace = trace;
        const auto unsaved = [this] {
            k().demo->click();
            w().tick();
            k().stop->click();
            QVERIFY(w().engine().capture().dirty());
        };
        const std::vector<std::pair<const char*, std::function<void()>>> askers = {
            {"Clear", [this] { k().clear->click(); }},
            {"Demo", [this] { k().demo->click(); }},
            {"Open trace", [this] { w().findChild<QAction*>(QStringLiteral("open_trace"))->trigger(); }},
            {"close", [this] { w().close(); }},
        };
        for (const auto& [name, ask] : askers) {
            unsaved();
            dialogs->shown.clear();
            dialogs->answers = {MessageAnswer::no};
            ask();
            QVERIFY2(!dialogs->shown.empty(), name);
            QCOMPARE(dialogs->shown.front().text, std::string(discard_text));
            QVERIFY2(dialogs->shown.front().default_no, name);
            QVERIFY2(w().engine().store().size() == 24, name);
        }
    }

    void return_on_the_real_question_answers_no()
    {
        // The desktop's box: No is the button that Return presses.
        QtDialogs real;
        Message box{"Nelvar Tracelet", discard_text, MessageIcon::question, MessageButtons::yes_no, true};
        QString default_button;
        QTimer::singleShot(0, [&default_button] {
            auto* dialog = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            default_button = dialog->defaultButton()->text();
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        QCOMPARE(real.message_box(&w(), box), MessageAnswer::no);
        QVERIFY(default_button.contains(QStringLiteral("No")));
    }

    void wheel_over_an_unfocused_drop_down_scrolls_the_window()
    {
        w().resize(700, 450);
        QApplication::processEvents();
        QScrollBar* bar = w().scroll_area().verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        w().set_device_entries({"Logger A", "Logger B", "Logger C"});
        w().select_device(0);
        k().protocol_box->setCurrentIndex(0);
        w().activateWindow();
        k().start->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == k().start);

        for (QComboBox* box : {k().device_box, k().protocol_box, k().bus_box}) {
            bar->setValue(0);
            const int before = box->currentIndex();
            wheel(box, -120);
            QCOMPARE(box->currentIndex(), before);
            QVERIFY(!box->hasFocus());
            QCOMPARE(bar->value(), 40);
        }
        QVERIFY(dialogs->shown.empty()); // nothing was identified or switched

        // With the keyboard focus the wheel changes the choice, as it does everywhere.
        k().bus_box->setFocus();
        QTRY_VERIFY(k().bus_box->hasFocus());
        bar->setValue(0);
        wheel(k().bus_box, -120);
        QCOMPARE(k().bus_box->currentIndex(), 1);
        QCOMPARE(bar->value(), 0);
    }
};

TVR_QTEST_SUITE(SafeguardTest)

#include "safeguard_test.moc"
