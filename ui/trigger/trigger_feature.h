// Recording on conditions in the window: the recording row's Trigger... button opens the dialog,
// the accepted plan goes to the engine for the next recordings, and the label beside the button shows
// the state ("waiting for event 2", "recording event 3"). The texts are remembered between runs and
// compiled again when the databases change. A feature of the main window.
#pragma once

#include "ui/shell/window_feature.h"
#include "ui/trigger/trigger_plan.h"

#include <QObject>
#include <QString>

namespace tvr {

class WindowHost;

class TriggerFeature : public QObject, public WindowFeature {
    Q_OBJECT
public:
    explicit TriggerFeature(WindowHost& host);

    // Opens the dialog (the button's command).
    void edit();
    // Takes texts as the dialog accepts them; throws TriggerFieldError when they do not compile.
    void set_texts(const TriggerTexts& texts);
    const TriggerTexts& texts() const { return texts_; }
    // The state label's text.
    QString state() const;

    void after_tick() override;
    void message_names_changed() override;
    void restore_settings(QSettings& settings) override;
    void save_settings(QSettings& settings) const override;

private:
    std::shared_ptr<const Decoder> decoder() const;
    // Compiles the texts again; a plan that no longer compiles is dropped and the label says so.
    void rebuild();
    void show_state();

    WindowHost& host_;
    TriggerTexts texts_;
    QString problem_; // why the texts do not compile any more, empty when they do
};

} // namespace tvr
