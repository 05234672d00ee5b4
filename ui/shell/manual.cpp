/*
 * Builds the list of paths where the manual may lie, and turns the result of opening it into a
 * message box or nothing. Between the two calls the caller finds the first candidate that exists
 * and has the desktop open it; no file is checked or opened here.
 */
#include "ui/shell/manual.h"

#include <QDir>
#include <stdexcept>

#ifndef TVR_INSTALLED_DOCS
#define TVR_INSTALLED_DOCS ""
#endif

namespace tvr {

QStringList manual_candidates(const QString& program_folder)
{
    // An empty name would make QDir stand for the current folder, and the manual would be looked
    // for there.
    if (program_folder.isEmpty())
        throw std::runtime_error("Cannot locate the application folder.");
    const QDir folder(program_folder);
    const QString name = QString::fromLatin1(manual_file_name);
    QStringList candidates{
        QDir::cleanPath(folder.filePath(QStringLiteral("docs/") + name)),
        QDir::cleanPath(folder.filePath(QStringLiteral("../share/nelvar-tracelet/docs/") + name))};
    const QString installed = QString::fromUtf8(TVR_INSTALLED_DOCS);
    if (!installed.isEmpty()) {
        const QString path = QDir::cleanPath(installed + QLatin1Char('/') + name);
        // A program in /usr/bin already reaches /usr/share through the relative path, so the same
        // configured folder is not listed twice.
        if (!candidates.contains(path))
            candidates << path;
    }
    return candidates;
}

std::optional<Message> manual_outcome(const QStringList& candidates, const QString& found, bool opened)
{
    if (!found.isEmpty() && opened)
        return std::nullopt;
    Message box;
    box.caption = "Tracelet manual";
    box.icon = MessageIcon::information;
    box.text = found.isEmpty()
                   ? "The manual is missing. Reinstall this edition of Tracelet to restore its docs folder."
                   : "The system could not open the manual. Check that a PDF reader is installed and "
                     "associated with .pdf files.";
    // value(0) gives an empty string when there are no candidates, where at(0) would be out of
    // range.
    const QString shown = found.isEmpty() ? candidates.value(0) : found;
    box.text += "\r\n\r\nManual: ";
    box.text += QDir::toNativeSeparators(shown).toStdString();
    return box;
}

} // namespace tvr
