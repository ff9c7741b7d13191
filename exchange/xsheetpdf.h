#pragma once

#include <QString>

class StoryBoard;
class QWidget;
class XSheetViewerInterface;

// The exposure sheets of scenes first .. last (0-based) as one A3 PDF, each page painted by the viewer at the
// paper's scale. Returns false, with a text that names the file and the reason, when the file cannot be written;
// progressParent, when given, gets a progress dialog over it.
bool writeXSheetPdf(XSheetViewerInterface *viewer, StoryBoard *storyBoard, const QString &path, int first, int last,
                    QWidget *progressParent, QString *error);
