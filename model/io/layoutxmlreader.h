#pragma once

#include <QFileInfo>
#include <QString>
#include <QXmlStreamReader>

class LayoutPageView;
class PrintLayout;
class QIODevice;

// Reads a ".qly" page-layout file into a layout: the frames are appended to it (without marking it modified), the
// page geometry set, and the view given the file's printer settings and matrix. Unknown elements are skipped
// whole and an "Item" that names no frame gives none; reading goes on after both.
class LayoutXmlReader
{
public:
  // The view, when given, takes the file's printer settings and matrix.
  LayoutXmlReader(PrintLayout *layout, LayoutPageView *view, const QFileInfo &file);

  // True when the file was read without error; otherwise errorString() says why, and the frames read before the
  // error stay in the layout.
  bool read(QIODevice *device);
  QString errorString() const { return m_reader.errorString(); }

  // Whether a picture name from a file may be opened in the picture folder: a bare file name, without any folder
  // part, that is not "." or "..".
  static bool isBarePictureName(const QString &name);

private:
  void readLayout();
  void readItem();

  PrintLayout *m_layout;
  LayoutPageView *m_view;
  QFileInfo m_file;
  QXmlStreamReader m_reader;
};
