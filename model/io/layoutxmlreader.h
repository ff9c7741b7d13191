#pragma once

#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QXmlStreamReader>

#include <optional>
#include <vector>

class LayoutItem;
class LayoutPageView;
class PrintLayout;
class QIODevice;

// Reads a ".qly" page-layout file into a layout: the frames are appended to it (without marking it modified), the
// page geometry set, and the view given the file's printer settings and matrix. Unknown elements are skipped
// whole and an "Item" that names no frame gives none; reading goes on after both. The file is outside input: its
// numbers are brought within what a page can hold (sizes and positions within a few paper sizes, the view's zoom
// within the view's limits, finite numbers only) and counted, and a picture that cannot be read leaves its frame
// showing the picture's name as missing.
class LayoutXmlReader
{
public:
  // The view, when given, takes the file's printer settings and matrix.
  LayoutXmlReader(PrintLayout *layout, LayoutPageView *view, const QFileInfo &file);
  ~LayoutXmlReader();

  // True when the file was read without error; otherwise errorString() says why, and the frames read before the
  // error stay in the layout. The device's bytes are read as they are, whatever its text mode: the XML reader finds
  // the encoding (UTF-8 or UTF-16) itself.
  bool read(QIODevice *device);
  QString errorString() const { return m_reader.errorString(); }

  // The names, in file order, of the pictures that picture frames name but whose files could not be read.
  QStringList getMissingPictures() const { return m_missingPictures; }
  // How many numbers of the file were not finite or lay beyond what a page can hold, and were changed.
  int getAdjustedValueCount() const { return m_adjustedValues; }
  // The picture names the frames of a layout file give, in file order; empty when the file is not a regular file
  // or cannot be read to its end.
  static QStringList readPictureNames(const QString &path);
  // Whether a picture name from a file may be opened in the picture folder: a bare file name, without any folder
  // part, that is not "." or "..".
  static bool isBarePictureName(const QString &name);

  // The largest paper side a file may give, in page units (over five metres on a screen of 96 dots per inch).
  static constexpr double maximumPaperExtent = 20000;
  // Frames and the page lie within this many paper sizes of the paper's corner.
  static constexpr double pageSpan = 3;

  struct ItemValues;

private:
  void readLayout();
  void readItem();
  // Makes the frames read, once the paper they are limited to is known, and sets the view's matrix.
  void finish();
  LayoutItem *makeItem(const ItemValues &values);
  void limitItem(LayoutItem *item, double reach);
  void limitMatrix(double reach);
  // The number an attribute of the element the stream stands on gives; "inf" and "nan" stay what they are.
  double attributeNumber(const QString &name) const;
  // The value brought within low .. high; fallback for a value that is not a number. Every change is counted.
  double limit(double value, double low, double high, double fallback);

  PrintLayout *m_layout;
  LayoutPageView *m_view;
  QFileInfo m_file;
  QXmlStreamReader m_reader;
  std::vector<ItemValues> m_items;
  std::optional<QTransform> m_matrix;
  bool m_pageSizeRead = false;
  bool m_pageTopLeftRead = false;
  QStringList m_missingPictures;
  int m_adjustedValues = 0;
};
