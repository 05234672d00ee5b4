/*
 * Lets the user edit the trigger texts and closes with OK only when they compile into a recording
 * plan. The constructor fills the fields from the given texts, typed() reads them back, and
 * accept() hands them to trigger_plan(). A TriggerFieldError from there names a field, which
 * field() maps to its line edit so that the bad part can be selected. texts() and plan() change
 * only on success, so after Cancel texts() still gives what the dialog was opened with.
 */
#include "ui/trigger/trigger_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tvr {

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// For the fields other than the two conditions, which typed() reads with their blanks.
std::string s(const QLineEdit* edit)
{
    return edit->text().trimmed().toStdString();
}

} // namespace

TriggerDialog::TriggerDialog(const TriggerTexts& texts, std::shared_ptr<const Decoder> decoder,
                             QWidget* parent)
    : QDialog(parent), decoder_(std::move(decoder)), accepted_(texts)
{
    setWindowTitle(tr("Recording trigger"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Record events only: from the time before the start condition becomes true "
                                "until the time after the stop condition holds. Leave both empty to record "
                                "everything. Example: EngineSpeed > 3000 and GearPosition == Reverse; "
                                "id 0x7DF data 02 01 ??; error or loss; mark 1; after 30s."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    auto line = [&](const std::string& text, const QString& hint) {
        auto* edit = new QLineEdit(q(text));
        edit->setPlaceholderText(hint);
        edit->setClearButtonEnabled(true);
        return edit;
    };
    start_ = line(texts.start, tr("empty: record from the start"));
    stop_ = line(texts.stop, tr("empty: until Stop"));
    pre_ = line(texts.pre, tr("e.g. 10s"));
    post_ = line(texts.post, tr("e.g. 5s"));
    own_files_ = new QCheckBox(tr("Each event in files of its own, named with its number and time"));
    own_files_->setChecked(texts.own_files);
    split_every_ = line(texts.split_every, tr("e.g. 10m or 1h; empty: by size only"));
    keep_ = line(texts.keep, tr("e.g. 20GB or 7d; empty: keep every part"));
    start_->setObjectName("trigger_start");
    stop_->setObjectName("trigger_stop");
    form->addRow(tr("Start on:"), start_);
    form->addRow(tr("Stop on:"), stop_);
    form->addRow(tr("Keep before start:"), pre_);
    form->addRow(tr("Go on after stop:"), post_);
    form->addRow(QString(), own_files_);
    form->addRow(tr("Split every:"), split_every_);
    form->addRow(tr("Keep at most:"), keep_);
    layout->addLayout(form);

    error_ = new QLabel;
    error_->setObjectName("trigger_error");
    error_->setWordWrap(true);
    error_->setStyleSheet("color: #b00020;");
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(error_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* clear = buttons->addButton(tr("Clear"), QDialogButtonBox::ResetRole);
    // Clear only empties the fields and leaves the dialog open; nothing is taken over until OK.
    connect(clear, &QPushButton::clicked, this, [this] {
        for (QLineEdit* edit : {start_, stop_, pre_, post_, split_every_, keep_})
            edit->clear();
        own_files_->setChecked(false);
        error_->clear();
    });
    // OK runs the override below, which decides whether the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &TriggerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TriggerDialog::reject);
    layout->addWidget(buttons);
    resize(560, sizeHint().height());
}

QLineEdit* TriggerDialog::field(TriggerFieldError::Field field) const
{
    switch (field) {
    case TriggerFieldError::Start:
        return start_;
    case TriggerFieldError::Stop:
        return stop_;
    case TriggerFieldError::Pre:
        return pre_;
    case TriggerFieldError::Post:
        return post_;
    case TriggerFieldError::SplitEvery:
        return split_every_;
    case TriggerFieldError::Keep:
        return keep_;
    }
    // Reached only for a value outside the enum; the caller still gets a usable field.
    return start_;
}

TriggerTexts TriggerDialog::typed() const
{
    TriggerTexts t;
    // Conditions as typed, so that an error's column is the field's; blanks around them mean nothing.
    t.start = start_->text().toStdString();
    t.stop = stop_->text().toStdString();
    // trigger_plan() takes only an empty text as "no condition", so a field holding nothing but
    // blanks is emptied here and not sent to the parser.
    if (start_->text().trimmed().isEmpty())
        t.start.clear();
    if (stop_->text().trimmed().isEmpty())
        t.stop.clear();
    t.pre = s(pre_);
    t.post = s(post_);
    t.own_files = own_files_->isChecked();
    t.split_every = s(split_every_);
    t.keep = s(keep_);
    return t;
}

void TriggerDialog::accept()
{
    const TriggerTexts t = typed();
    try {
        // When this throws, the assignment does not happen and plan_ keeps its earlier value.
        plan_ = trigger_plan(t, decoder_);
    } catch (const TriggerFieldError& e) {
        QLineEdit* edit = field(e.field);
        error_->setText(q(e.what()));
        edit->setFocus();
        // The error counts bytes of the UTF-8 text (conditions as typed, other fields trimmed); the
        // field counts UTF-16 units.
        const QString whole = edit->text();
        const bool condition = e.field == TriggerFieldError::Start || e.field == TriggerFieldError::Stop;
        const QString read = condition ? whole : whole.trimmed();
        // Blanks cut from the front are added back to the position. For " 10x" in a time field the
        // text read is "10x" and lead is 1, so an error at 0 with length 3 selects units 1 to 3 of
        // the field.
        const int lead = condition || read.isEmpty() ? 0 : static_cast<int>(whole.indexOf(read));
        const std::string utf8 = read.toStdString();
        // substr() throws for a start past the end, so the position is limited to the text's size.
        const std::size_t begin = std::min(e.begin, utf8.size());
        // The bytes before the error are turned back into a QString and counted there. In "ü > x"
        // the x starts at byte 5, since ü takes two bytes, but the four characters before it make
        // 4 units.
        const auto before = static_cast<int>(QString::fromStdString(utf8.substr(0, begin)).size());
        const auto token = static_cast<int>(QString::fromStdString(utf8.substr(begin, e.length)).size());
        // An error without a length, such as one at the end of the text, still asks for one unit,
        // as a selection of 0 would mark nothing.
        edit->setSelection(lead + before, std::max(1, token));
        // Leaving without QDialog::accept() is what keeps the dialog open for another try.
        return;
    }
    error_->clear();
    accepted_ = t;
    // The conditions are kept as the plan has them, without the blanks around them, so the texts
    // shown later match the plan.
    accepted_.start = plan_.trigger.start_text;
    accepted_.stop = plan_.trigger.stop_text;
    // Comes last: it ends exec(), and the caller then reads texts() and plan().
    QDialog::accept();
}

} // namespace tvr
