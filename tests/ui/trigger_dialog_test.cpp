// The Trigger... dialog: what it accepts becomes the recording plan; a field that cannot be read
// keeps the dialog open with its message and the token at fault selected.
#include "decode/dbc_reader.h"
#include "tests/support/qtest_suites.h"
#include "ui/trigger/trigger_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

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

#include "trigger_dialog_test.moc"
