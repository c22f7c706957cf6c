#pragma once
// QtFileChooser: the file chooser of the running application, over QFileDialog.
//
// Threads: GUI thread only.

#include "Fenmoor/Source/Control/FileChooser.h"

#include <QPointer>
#include <QWidget>

namespace fm {

class QtFileChooser : public FileChooser {
public:
    explicit QtFileChooser(QWidget* parent = nullptr)
        : parent_(parent)
    { }
    QStringList openFiles(const ChooserRequest& request) override;
    QString saveFile(const ChooserRequest& request, const QString& suggestedName) override;
    QString chooseDirectory(const ChooserRequest& request) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace fm
