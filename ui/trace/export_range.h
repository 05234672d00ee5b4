// File > Export range...: a time range of the trace shown, or the frames its filter shows, written in
// the format of the chosen file's extension with the marks on them. Both the live capture's retained
// frames and an opened long trace are read through the frame seam, so there is one export for both:
// the long trace's on its job thread with progress (Esc cancels), the retained frames (at most the
// memory's limit) at once.
#pragma once

#include "ui/shell/window_feature.h"

#include <QObject>

namespace tvr {

class WindowHost;

class ExportRangeFeature final : public QObject, public WindowFeature {
    Q_OBJECT
public:
    explicit ExportRangeFeature(WindowHost& host);

    // Asks for the range and the file, then writes.
    void export_range();

private:
    WindowHost& host_;
};

} // namespace tvr
