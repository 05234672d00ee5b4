// Follow latest that gives way to the user: scrolling up or selecting a row holds the list still,
// End (or scrolling back to the end) follows the newest row again; and the list's paging keys with
// no row selected.
#pragma once

#include "ui/shell/window_feature.h"

#include <QObject>

namespace tvr {

class WindowHost;

class FollowFeature : public QObject, public WindowFeature {
    Q_OBJECT
public:
    explicit FollowFeature(WindowHost& host);

    bool holds_list() const override { return paused_; }
    void list_model_changed() override;
    bool list_key(QKeyEvent* key) override;
    void list_reset() override { paused_ = false; }
    void row_selected() override { paused_ = true; }

private:
    WindowHost& host_;
    bool paused_ = false;
};

} // namespace tvr
