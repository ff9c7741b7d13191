#pragma once

// The formatting a user gives a page-layout field frame, and the check that it survived: the whole first
// paragraph bold and centred.

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

inline void makeBoldAndCentred(QTextDocument *document)
{
  QTextCursor cursor(document);
  cursor.select(QTextCursor::Document);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.mergeCharFormat(bold);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.mergeBlockFormat(centred);
}

inline bool isBoldAndCentred(const QTextDocument *document)
{
  const QTextBlock block = document->firstBlock();
  if (!(block.blockFormat().alignment() & Qt::AlignHCenter) || block.begin().atEnd())
    return false;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    if (it.fragment().charFormat().fontWeight() != QFont::Bold)
      return false;
  }
  return true;
}
