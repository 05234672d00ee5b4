// Find and go to over the rows the list shows: View > Find, Find next and previous, Go to time and the
// markers, with the Find bar over the status lines.
#pragma once

#include "ui/shell/window_feature.h"

#include <QObject>

namespace tvr {

class FindBar;
class TraceFeature;
struct FindQuery;
class WindowHost;

class FindFeature : public QObject, public WindowFeature {
    Q_OBJECT
public:
    explicit FindFeature(WindowHost& host);

    FindBar& bar() { return *bar_; }
    void find(bool forward);
    void go_to_time();
    void step_marker(bool forward);

    void message_names_changed() override;

private:
    // The same over an opened long trace, on the trace's job thread.
    void find_in_trace(TraceFeature& trace, const FindQuery& query, bool forward);

    WindowHost& host_;
    FindBar* bar_ = nullptr;
};

} // namespace tvr
