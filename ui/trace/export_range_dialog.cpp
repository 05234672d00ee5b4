// The dialog of File > Export range...: a time range (from and to, in seconds, both included) or the
// frames the applied filter shows.
#include "ui/common/dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tvr {

// Runs modally and hands back the two texts just as typed: nothing here parses them or checks that
// from lies before to, so the caller has to. They are filled in even when the filtered view is
// chosen. Cancel and closing the box give nullopt.
std::optional<ExportRange> QtDialogs::choose_export_range(QWidget* owner, const ExportRangeOffer& offer)
{
    QDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("Export range"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* by_time = new QRadioButton(QStringLiteral("&Time range (seconds)"), &dialog);
    auto* by_filter = new QRadioButton(
        offer.filter_applied ? QStringLiteral("The &filtered view (%1 frames)")
                                   .arg(QLocale().toString(static_cast<qulonglong>(offer.filtered)))
                             : QStringLiteral("The &filtered view (no filter applied)"),
        &dialog);
    // Disabled without a filter, so the result can ask for the filtered view only when the offer
    // had one.
    by_filter->setEnabled(offer.filter_applied);
    by_time->setChecked(true);
    auto* from = new QLineEdit(offer.from, &dialog);
    auto* to = new QLineEdit(offer.to, &dialog);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("F&rom"), from);
    form->addRow(QStringLiteral("T&o"), to);
    layout->addWidget(by_time);
    layout->addLayout(form);
    layout->addWidget(by_filter);
    // The two buttons exclude each other because they share a parent, so watching one is enough.
    // Connected after setChecked, the handler misses the first toggle, which does no harm: the
    // fields start enabled, as that choice needs.
    QObject::connect(by_time, &QRadioButton::toggled, &dialog, [from, to](bool on) {
        from->setEnabled(on);
        to->setEnabled(on);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return ExportRange{by_filter->isChecked(), from->text(), to->text()};
}

} // namespace tvr
