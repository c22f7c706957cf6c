/*
 * Each choice builds its own QFileDialog over the parent, has setUp apply the request, then sets
 * its modes and runs it in a nested event loop. The caller gets its answer only once the dialog
 * has closed. Cancelling gives an empty list or string.
 */
#include "QtFileChooser.h"

#include <QDir>
#include <QFileDialog>

namespace fm {

namespace {

void setUp(QFileDialog& dialog, const ChooserRequest& request)
{
    dialog.setWindowTitle(request.title);
    // Without a folder of its own the dialog would open in the working folder, which
    // means nothing to a person: the home folder then.
    dialog.setDirectory(request.directory.isEmpty() ? QDir::homePath() : request.directory);
    // An empty filter list or prompt leaves Qt's own default in place.
    if (!request.nameFilters.isEmpty()) {
        dialog.setNameFilters(request.nameFilters);
    }
    if (!request.prompt.isEmpty()) {
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    }
}

} // namespace

QStringList QtFileChooser::openFiles(const ChooserRequest& request)
{
    QFileDialog dialog(parent_);
    setUp(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The request's `multiple` counts only here: saving and choosing a folder give one path.
    dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList {};
}

QString QtFileChooser::saveFile(const ChooserRequest& request, const QString& suggestedName)
{
    QFileDialog dialog(parent_);
    setUp(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(suggestedName);
    // front() on an empty list is undefined, hence the second check.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

QString QtFileChooser::chooseDirectory(const ChooserRequest& request)
{
    QFileDialog dialog(parent_);
    setUp(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    // Drops a trailing or doubled slash: "/a//b/" becomes "/a/b", while the root stays "/".
    return QDir::cleanPath(dialog.selectedFiles().front());
}

} // namespace fm
