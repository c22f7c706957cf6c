#pragma once
// Stand-ins for the editors that open beside the option panels, until their window
// families build them: each is a labelled, dark view that says which editor will be
// there, takes the item it is opened on and lets it go when it ends, and is hidden
// while it edits nothing. The main window places and drives them through the
// interfaces of PlayAreaEditors.h exactly as it will drive the real editors.
//
// Threads: GUI thread only.

#include "Fenmoor/Editors/PlayAreaEditors.h"

#include <QWidget>

class QLabel;

class EditorPlaceholder : public QWidget {
    Q_OBJECT
public:
    EditorPlaceholder(const QString& name, const QString& comingEditor, QWidget* parent);

protected:
    // Shows the placeholder while `item` is edited, hides it when there is none.
    void setEdited(std::shared_ptr<void> item);
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_ = nullptr;
    std::shared_ptr<void> edited_;
};
