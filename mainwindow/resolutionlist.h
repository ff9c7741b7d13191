#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// One named camera resolution; its text (name, size and aspect) is also its key in the list.
struct CameraResolution
{
  QString text;
  int width = 0;
  int height = 0;
  double aspect = 1.0;
};

// An aspect ratio as the list writes it: "16/9" for a ratio of small whole numbers, otherwise three decimals.
QString aspectRatioToString(double aspect);
// The aspect ratio of a text written as "a/b" or as a decimal number; 1 for an empty text.
double aspectRatioFromString(const QString &text);

// The named camera resolutions shared by every storyboard, one "name, widthxheight, aspect" a line, ordered by
// their texts. The copy shipped in the stuff folder is only read; the user's own copy, in the per-user
// configuration folder, is read in its place once it exists and is the one written after every change.
class ResolutionList
{
public:
  // The list of the program's files, loaded on the first call.
  static ResolutionList *instance();

  ResolutionList(const QString &shippedPath, const QString &userPath);

  // Reads the user's copy, or the shipped one while the user has none; lines that are no entry are skipped.
  void load();
  // Writes the user's copy whole, in UTF-8; false, with the file and the reason in errorText, when it cannot be
  // written (the list is kept in memory and the file stays as it was).
  bool save(QString *errorText = nullptr) const;

  // The text of an entry stored by add().
  static QString textOf(const QString &name, int width, int height, double aspect);

  std::optional<CameraResolution> find(const QString &text) const;
  // Stores an entry under "name, widthxheight, aspect" (replacing one with that text) and saves the list; a save
  // that failed leaves its text in errorText.
  CameraResolution add(const QString &name, int width, int height, double aspect, QString *errorText = nullptr);
  // Erases the entry and saves the list; false, with the text in errorText, when the save failed.
  bool remove(const QString &text, QString *errorText = nullptr);
  QStringList getNames() const;

  // One line of the file read from its end, so that the name may hold commas and blanks; none when the line is
  // no entry.
  static std::optional<CameraResolution> parseLine(const QString &line);

private:
  void store(const CameraResolution &resolution);

  QString m_shippedPath;
  QString m_userPath;
  // Keyed by the text's UTF-8 bytes: the file's order is byte-wise.
  std::map<QByteArray, CameraResolution> m_resolutions;
};
