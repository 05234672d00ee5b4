// The Trigger... dialog: what it accepts becomes the recording plan; a field that cannot be read
// keeps the dialog open with its message and the token at fault selected.
#include "core/formats/trace.h"
#include "decode/dbc_reader.h"
#include "engine/engine.h"
#include "tests/support/qtest_suites.h"
#include "tests/ui/window_harness.h"
#include "ui/shell/controls.h"
#include "ui/shell/status_lines.h"
#include "ui/trigger/trigger_dialog.h"
#include "ui/trigger/trigger_feature.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <iterator>

using namespace tvr;

namespace {

std::shared_ptr<const Decoder> decoder()
{
    auto d = std::make_shared<Decoder>();
    d->add(std::make_shared<const Database>(
        read_dbc("BU_: ECU\n"
                 "BO_ 256 EngineData: 8 ECU\n"
                 " SG_ EngineSpeed : 0|16@1+ (0.25,0) [0|16000] \"rpm\" ECU\n",
                 "t.dbc")));
    return d;
}

} // namespace

class TriggerDialogTest : public QObject {
    Q_OBJECT
private slots:
    void accepted_fields_make_the_plan()
    {
        TriggerDialog dialog({}, decoder());
        dialog.field(TriggerFieldError::Start)->setText("  EngineSpeed > 3000 or mark 1 ");
        dialog.field(TriggerFieldError::Stop)->setText("after 30s");
        dialog.field(TriggerFieldError::Pre)->setText("10s");
        dialog.field(TriggerFieldError::Post)->setText("500ms");
        dialog.field(TriggerFieldError::SplitEvery)->setText("1h");
        dialog.field(TriggerFieldError::Keep)->setText("20GB");
        dialog.own_files()->setChecked(true);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.texts().start, std::string("EngineSpeed > 3000 or mark 1"));
        const RecordingPlan& plan = dialog.plan();
        QVERIFY(plan.trigger.start && plan.trigger.stop);
        QCOMPARE(plan.trigger.pre_seconds, 10.0);
        QCOMPARE(plan.trigger.post_seconds, 0.5);
        QCOMPARE(plan.split_seconds, 3600.0);
        QCOMPARE(plan.keep.bytes, std::uint64_t{20} << 30);
        QVERIFY(plan.trigger.files == EventFiles::Files);
    }

    void field_errors_select_the_token_and_keep_the_dialog_open()
    {
        struct Case {
            TriggerFieldError::Field field;
            const char* text;
            int selection_start;
            int selection_length;
            const char* message;
        } cases[] = {
            {TriggerFieldError::Start, " mark or EngineSpeed >> 3", 22, 1, "column 23: expected a number"},
            {TriggerFieldError::Stop, "EngineSped < 5", 0, 10, "EngineSped is not a signal"},
            // Characters before the token count once, whatever their UTF-8 length.
            {TriggerFieldError::Stop, "mark or \"\xC3\xA9t\xC3\xA9\" > 1", 8, 5,
             "\xC3\xA9t\xC3\xA9 is not a signal"},
            {TriggerFieldError::Pre, " ten seconds", 1, 11, "Write a time"},
            {TriggerFieldError::Keep, "20XB", 0, 4, "Write a total size"},
        };
        for (const Case& c : cases) {
            TriggerDialog dialog({}, decoder());
            QLineEdit* edit = dialog.field(c.field);
            edit->setText(QString::fromUtf8(c.text));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY2(dialog.error_label()->text().contains(QString::fromUtf8(c.message)),
                     qPrintable(dialog.error_label()->text()));
            QCOMPARE(edit->selectionStart(), c.selection_start);
            QCOMPARE(edit->selectionLength(), c.selection_length);
        }
    }
};

TVR_QTEST_SUITE(TriggerDialogTest)

// The recording row of the window: a demo recording on conditions, with its state beside the button.
class TriggerWindowTest : public QObject, WindowHarness<> {
    Q_OBJECT
private slots:
    void init() { open_window(); }
    void cleanup() { close_window(); }

    void mark_starts_an_event_and_the_row_shows_the_state()
    {
        QTemporaryDir dir;
        const std::filesystem::path path = std::filesystem::path(dir.path().toStdU16String()) / "run.asc";
        w().engine().capture().set_recording_path(path);
        w().set_record_to_disk(true);
        auto* feature = w().feature<TriggerFeature>();
        QVERIFY(feature);
        TriggerTexts texts;
        texts.start = "mark 1";
        texts.stop = "after 0.3s";
        texts.pre = "0.1s";
        feature->set_texts(texts);
        QCOMPARE(k().trigger_state->text(), QStringLiteral("Trigger: on conditions"));

        k().demo->click();
        for (int i = 0; i < 3; ++i)
            w().tick();
        QCOMPARE(k().trigger_state->text(), QStringLiteral("Trigger: waiting for event 1"));
        QVERIFY(!k().trigger->isEnabled());
        k().mark[0]->click();
        w().tick();
        QCOMPARE(k().trigger_state->text(), QStringLiteral("Trigger: recording event 1"));
        // 0.3 s of demo traffic later the stop holds; with no time after it, the next frame ends it.
        for (int i = 0; i < 3; ++i)
            w().tick();
        QCOMPARE(k().trigger_state->text(), QStringLiteral("Trigger: waiting for event 2"));
        k().stop->click();
        QVERIFY(k().trigger->isEnabled());
        // The recording holds the event only: the frames around it are still unsaved.
        QVERIFY(w().engine().capture().dirty());

        std::ifstream in(Recorder::part_path(path, 1), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        QVERIFY2(text.find("Event 1 triggered at ") != std::string::npos, text.c_str());
        const Trace t = read_trace_bytes(recording_format(path), text);
        // The mark was on the newest of 72 frames (0.6 s); 0.1 s before it and 0.3 s after it.
        QVERIFY(t.frames.size() >= 40 && t.frames.size() <= 56);
        QCOMPARE(t.markers.size(), std::size_t{1});
        QVERIFY(!std::filesystem::exists(Recorder::part_path(path, 2)));
    }

    void conditions_come_back_with_the_settings_and_need_their_database()
    {
        w().restore_settings(); // the window saves what it restored
        auto* feature = w().feature<TriggerFeature>();
        TriggerTexts texts;
        texts.start = "error or id 0x7DF";
        texts.keep = "7d";
        feature->set_texts(texts);
        w().close();
        close_window();
        open_window();
        w().restore_settings();
        feature = w().feature<TriggerFeature>();
        QVERIFY(feature->texts() == texts);
        QCOMPARE(k().trigger_state->text(), QStringLiteral("Trigger: on conditions"));
        // The hint under the list says what the next disk recording keeps.
        w().tick();
        QVERIFY2(w().status_lines().hint_text().endsWith(QStringLiteral("Disk recording: on conditions")),
                 qPrintable(w().status_lines().hint_text()));
        // A condition on a signal of no loaded database does not record: the row says why.
        texts.start = "EngineSpeed > 3";
        QVERIFY_THROWS_EXCEPTION(TriggerFieldError, feature->set_texts(texts));
        QCOMPARE(k().trigger_state->text(), QStringLiteral("Trigger: on conditions"));
        // Cleared, the next run records everything again.
        feature->set_texts({});
        QCOMPARE(k().trigger_state->text(), QString());
        QVERIFY(!w().engine().capture().recording_plan().trigger.triggered());
        w().tick();
        QVERIFY(w().status_lines().hint_text().endsWith(QStringLiteral("Disk recording: full session")));
    }
};

TVR_QTEST_SUITE(TriggerWindowTest)

#include "trigger_dialog_test.moc"
