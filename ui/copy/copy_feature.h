// Copying out of the list: Edit > Copy rows (Ctrl+C in the list) and Copy frame details.
#pragma once

#include "ui/shell/window_feature.h"

#include <QObject>

class QProgressDialog;

namespace tvr {

class WindowHost;

class CopyFeature : public QObject, public WindowFeature {
    Q_OBJECT
public:
    explicit CopyFeature(WindowHost& host);

    // The selected rows to the clipboard. A long selection is copied a slice at a time under a busy
    // cursor and a progress box whose Cancel (or Esc) leaves the clipboard as it was; the window's
    // ticks wait meanwhile, so that the rows do not change under the copy.
    void copy_rows();
    void copy_details();

    // Rows copied between two looks at the window's events (tests make it small).
    void set_slice_rows(int rows) { slice_rows_ = rows; }
    // The progress box of the copy under way; nullptr when none.
    QProgressDialog* progress() const { return progress_; }

    bool list_key(QKeyEvent* key) override;
    bool holds_ticks() const override { return copying_; }

private:
    WindowHost& host_;
    int slice_rows_ = 8192;
    bool copying_ = false;
    QProgressDialog* progress_ = nullptr;
};

} // namespace tvr
