#pragma once

#include <QString>

#include <functional>

// Opens a finished export (a movie, an SWF, a PDF) with the program that the system associates with it, and says
// that the file was written, naming it and its folder. Where no program could show it, the message says so too,
// naming by the file's extension the kind of program missing; it stays information, since the file is whole. Only
// a failure to write is a warning, which the export gives itself. open replaces the system's opening (tests); an
// empty one uses the system's.
using DocumentOpener = std::function<bool(const QString &path)>;
void showGeneratedDocument(const QString &path, const DocumentOpener &open = DocumentOpener());
