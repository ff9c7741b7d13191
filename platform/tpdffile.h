#pragma once

#include <QString>

// The checks around writing a PDF through Qt's PDF engine, which reports neither a file it cannot open nor a write
// that failed on the way.
namespace TPdfFile
{
// Empty when the file at path can be written; otherwise why not. Opening for appending keeps what the file holds.
QString whyNotWritable(const QString &path);
// Empty when the file at path is a PDF written to its end (it closes with its end-of-file mark); otherwise why not.
QString whyIncomplete(const QString &path);
} // namespace TPdfFile
