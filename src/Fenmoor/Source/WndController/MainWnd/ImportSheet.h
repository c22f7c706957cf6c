#pragma once
// ImportSheet: the look of the grey window-modal sheets that stand over the main window
// while something is added (the photos' import, the wait for music still being added):
// the sheet's name, title and colour, the column its contents are laid out in, its
// lines of text and its Cancel button.
//
// Threads: the GUI thread.

#include "Fenmoor/Source/View/Look/LookFonts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace fm::importsheet {

// Sets the sheet up and gives the column its contents go into.
inline QVBoxLayout* layOut(QDialog* sheet, const QString& objectName, const QString& title, int bottomMargin)
{
    sheet->setObjectName(objectName);
    sheet->setWindowTitle(title);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAutoFillBackground(true);
    QPalette pal = sheet->palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    sheet->setPalette(pal);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 16, 20, bottomMargin);
    return column;
}

// A line of the sheet: its heading (13 points, light) or a note under it (11 points).
inline QLabel* line(const QString& text, bool heading, QWidget* sheet)
{
    auto* label = new QLabel(text, sheet);
    label->setFont(fm::look::uiFont(heading ? 13 : 11));
    label->setStyleSheet(heading ? QStringLiteral("color: rgb(230, 230, 230);")
                                 : QStringLiteral("color: rgb(200, 200, 200);"));
    return label;
}

// The sheet's Cancel, on a row of its own at the right of the column; it rejects the sheet
// (as Escape does).
inline QPushButton* cancelButton(QDialog* sheet, QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(QObject::tr("Cancel"), sheet);
    cancel->setAccessibleName(QObject::tr("Cancel"));
    cancel->setAutoDefault(false);
    row->addWidget(cancel);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    return cancel;
}

} // namespace fm::importsheet
