// Copying out of the list: Edit > Copy rows (Ctrl+C in the list) and Copy frame details.
#pragma once

#include "ui/shell/window_feature.h"

#include <QObject>

namespace tvr {

class WindowHost;

class CopyFeature : public QObject, public WindowFeature {
    Q_OBJECT
public:
    explicit CopyFeature(WindowHost& host);

    void copy_rows();
    void copy_details();

    bool list_key(QKeyEvent* key) override;

private:
    WindowHost& host_;
};

} // namespace tvr
