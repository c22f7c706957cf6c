#pragma once
// FileChooser: the open, save and folder choosers behind one interface, so that tests
// choose in the person's place (tests/support/widgets/ui_fakes.h). The real form is
// fm::QtFileChooser (Source/View), over QFileDialog.
//
// Every call returns what was chosen, or an empty result when the person cancelled.
//
// Threads: GUI thread only.

#include <QString>
#include <QStringList>

namespace fm {

struct ChooserRequest {
    QString title;
    QString prompt; // the accepting button's text ("Select", "Choose"); may be empty
    QString directory; // where the chooser opens; empty: the home folder
    QStringList nameFilters; // "Images (*.png *.jpg)"; empty for every file
    bool multiple = false; // openFiles: more than one file may be chosen
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual QStringList openFiles(const ChooserRequest& request) = 0;
    virtual QString saveFile(const ChooserRequest& request, const QString& suggestedName) = 0;
    virtual QString chooseDirectory(const ChooserRequest& request) = 0;
};

} // namespace fm
