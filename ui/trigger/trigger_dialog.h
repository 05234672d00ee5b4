// The Trigger... dialog of the recording row: start and stop conditions, the time kept before and
// after, events in files of their own, splits by time and the file ring. OK checks every field with
// the loaded databases and, on an error, keeps the dialog open with the token at fault selected.
#pragma once

#include "ui/trigger/trigger_plan.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace tvr {

class TriggerDialog : public QDialog {
    Q_OBJECT
public:
    TriggerDialog(const TriggerTexts& texts, std::shared_ptr<const Decoder> decoder,
                  QWidget* parent = nullptr);

    // The texts as accepted (valid with the databases given).
    const TriggerTexts& texts() const { return accepted_; }
    // The plan made from them when accepted.
    const RecordingPlan& plan() const { return plan_; }

    QLineEdit* field(TriggerFieldError::Field field) const;
    QCheckBox* own_files() const { return own_files_; }
    QLabel* error_label() const { return error_; }

public slots:
    void accept() override;

private:
    TriggerTexts typed() const;

    std::shared_ptr<const Decoder> decoder_;
    QLineEdit* start_ = nullptr;
    QLineEdit* stop_ = nullptr;
    QLineEdit* pre_ = nullptr;
    QLineEdit* post_ = nullptr;
    QCheckBox* own_files_ = nullptr;
    QLineEdit* split_every_ = nullptr;
    QLineEdit* keep_ = nullptr;
    QLabel* error_ = nullptr;
    TriggerTexts accepted_;
    RecordingPlan plan_;
};

} // namespace tvr
