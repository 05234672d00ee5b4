/*
 * Keeps the trigger texts and hands the plan compiled from them to the engine's recording control.
 * Texts arrive from the dialog, from set_texts() or from the settings, and are compiled again when
 * message names change. Whichever way they come, the plan is set first and show_state() then
 * refreshes the label. problem_ is filled only by rebuild(), the one path that keeps texts that do
 * not compile.
 */
#include "ui/trigger/trigger_feature.h"

#include "core/recording/recording_plan.h"
#include "engine/recording_control.h"
#include "ui/shell/controls.h"
#include "ui/shell/window_host.h"
#include "ui/signals/signal_feature.h"
#include "ui/trigger/trigger_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>

namespace tvr {

TriggerFeature::TriggerFeature(WindowHost& host) : host_(host)
{
    // The controls may have no trigger button; the feature then works without one.
    if (QPushButton* button = host_.canvas_controls().trigger)
        connect(button, &QPushButton::clicked, this, [this] { host_.guarded([this] { edit(); }); });
    show_state();
}

std::shared_ptr<const Decoder> TriggerFeature::decoder() const
{
    // A copy: the plan keeps it while the window loads or removes databases.
    if (const auto* databases = host_.feature<SignalFeature>())
        return std::make_shared<const Decoder>(databases->decoder());
    // Without the signal feature the conditions are compiled against an empty decoder, not a null
    // pointer.
    return std::make_shared<const Decoder>();
}

void TriggerFeature::edit()
{
    TriggerDialog dialog(texts_, decoder(), &host_.widget());
    if (dialog.exec() != QDialog::Accepted)
        return;
    texts_ = dialog.texts();
    problem_.clear();
    // The dialog compiled this plan when OK was pressed, so it is taken as it is.
    host_.recording().set_recording_plan(dialog.plan());
    show_state();
}

void TriggerFeature::set_texts(const TriggerTexts& texts)
{
    // Compiled before anything is changed: if it throws, the texts, the problem and the engine's
    // plan stay as they were.
    RecordingPlan plan = trigger_plan(texts, decoder());
    texts_ = texts;
    problem_.clear();
    host_.recording().set_recording_plan(std::move(plan));
    show_state();
}

void TriggerFeature::rebuild()
{
    try {
        host_.recording().set_recording_plan(trigger_plan(texts_, decoder()));
        problem_.clear();
    } catch (const TriggerFieldError& e) {
        // An empty plan replaces the old one, which was compiled with databases that may be gone.
        // texts_ stays, so loading the right database later brings the trigger back.
        host_.recording().set_recording_plan({});
        problem_ = QString::fromStdString(e.what());
    }
    show_state();
}

QString TriggerFeature::state() const
{
    // The problem comes before the recorder's state, because the engine then holds an empty plan.
    if (!problem_.isEmpty())
        return tr("Trigger off: %1").arg(problem_);
    const std::string text = trigger_state_text(host_.recording().recorder(), texts_);
    return text.empty() ? QString() : tr("Trigger: %1").arg(QString::fromStdString(text));
}

void TriggerFeature::show_state()
{
    if (QLabel* label = host_.canvas_controls().trigger_state) {
        const QString text = state();
        // Runs on each tick, so the label is touched only when its text differs.
        if (label->text() != text) {
            label->setText(text);
            label->setToolTip(text);
        }
    }
}

void TriggerFeature::after_tick()
{
    show_state();
}

void TriggerFeature::message_names_changed()
{
    // Only conditions are compiled with the decoder; times and sizes do not depend on the
    // databases.
    if (texts_.conditions())
        rebuild();
}

void TriggerFeature::restore_settings(QSettings& settings)
{
    settings.beginGroup(QStringLiteral("trigger"));
    // A missing key reads as an empty text, which means the field is not set.
    auto text = [&](const char* key) { return settings.value(QLatin1String(key)).toString().toStdString(); };
    texts_.start = text("start");
    texts_.stop = text("stop");
    texts_.pre = text("pre");
    texts_.post = text("post");
    texts_.own_files = settings.value(QStringLiteral("own_files"), false).toBool();
    texts_.split_every = text("split_every");
    texts_.keep = text("keep");
    settings.endGroup();
    // Called even without conditions, since the split and keep limits must reach the engine too. A
    // saved text that does not compile ends up in the label and does not stop the restore.
    rebuild();
}

void TriggerFeature::save_settings(QSettings& settings) const
{
    settings.beginGroup(QStringLiteral("trigger"));
    // The group and key names must match those in restore_settings(), or the value is lost at the
    // next start.
    auto put = [&](const char* key, const std::string& value) {
        settings.setValue(QLatin1String(key), QString::fromStdString(value));
    };
    put("start", texts_.start);
    put("stop", texts_.stop);
    put("pre", texts_.pre);
    put("post", texts_.post);
    settings.setValue(QStringLiteral("own_files"), texts_.own_files);
    put("split_every", texts_.split_every);
    put("keep", texts_.keep);
    settings.endGroup();
}

} // namespace tvr
