#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Icons made of the program's resource pictures under the icon folder (":/Resources/" unless changed). A name
// whose pictures are missing gives a null icon. When no picture with the given extension exists, an ".svg" one
// of the same name is used.

// "pencil" with ".png": "pencil_off.png" for the unchecked state and "pencil_on.png" for the checked one.
QIcon createQIcon(const char *name, const char *extension = ".png");
QIcon createQIcon(const QString &name, const QString &extension = QStringLiteral(".png"));

// "options" with ".png": "options.png" normal, "options_over.png" under the mouse (QIcon::Selected) and
// "options_click.png" pressed (QIcon::Active).
QIcon createQIconClikOver(const char *name, const char *extension = ".png");
QIcon createQIconClikOver(const QString &name, const QString &extension = QStringLiteral(".png"));

// A small swatch of the colour with a dark outline.
QPixmap createColorIcon(const QColor &color);

// The folder the icon functions read from, with a trailing "/"; tests point it at pictures of their own.
void setIconFolder(const QString &folder);
QString iconFolder();
