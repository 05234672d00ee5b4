// Filter ergonomics: Apply and Return in a box apply the include and exclude boxes and the bus,
// text not applied yet is marked, errors name the box and the token at fault; the applied filter is
// remembered between runs.
#pragma once

#include "ui/shell/window_feature.h"

#include <QObject>
#include <QString>

namespace tvr {

class WindowHost;

class FilterFeature : public QObject, public WindowFeature {
    Q_OBJECT
public:
    explicit FilterFeature(WindowHost& host);

    // Apply: checks both boxes (a failure throws with the box and the token), then filters.
    void apply();
    // The filter boxes or bus choice hold something that Apply has not taken yet.
    bool pending() const;

    void theme_changed(Theme) override { show_pending(); }
    void protocol_changed() override;
    void restore_settings(QSettings& settings) override;
    void save_settings(QSettings& settings) const override;

private:
    void show_pending();

    WindowHost& host_;
    // Filter texts and bus the last Apply took.
    QString applied_include_, applied_exclude_;
    int applied_bus_ = 0;
};

} // namespace tvr
