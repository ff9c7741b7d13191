#pragma once

#include "wholefile.h"

#include <QString>

#include <memory>

class QPageLayout;
class QPdfWriter;

// A PDF drawn through Qt's PDF engine into a file made whole beside its path, and put at the path only once it is
// complete. The engine reports neither a file it cannot open nor a write that failed; the file under it does, so
// a full disk keeps the earlier PDF byte for byte and the message names the file with the system's reason. A link
// at the path is replaced, never written through; a folder or a pipe there is refused at once.
class TPdfFile
{
public:
  explicit TPdfFile(const QString &path);
  ~TPdfFile();
  TPdfFile(const TPdfFile &) = delete;
  TPdfFile &operator=(const TPdfFile &) = delete;

  // Opens the file beside the path and gives the writer to paint the pages on, with the page layout and the
  // resolution (dots per inch) of the printer the PDF stands for; null, with the error text, when no file can
  // be made there.
  QPdfWriter *open(const QPageLayout &layout, int resolution);
  // Puts the PDF at the path once the painter on the writer has ended; false, with the error text, when any byte
  // of it failed. The earlier file at the path stays as it was on any failure.
  bool commit();
  // Gives up with the caller's reason (the pages could not be drawn).
  bool fail(const QString &reason);
  // "Cannot write file %1:\n%2." with the path and the reason.
  QString errorText() const { return m_file.errorText(); }

private:
  WholeFile m_file;
  std::unique_ptr<QPdfWriter> m_writer;
};
