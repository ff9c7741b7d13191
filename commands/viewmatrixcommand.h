#pragma once

#include "sketch.h"
#include "tsmartobject.h"

#include <QTransform>
#include <QUndoCommand>

// Sets a sketch's view matrix (Fit To Camera, Fit To Canvas, Fit Sketch Note, Reset Canvas Rotation); does
// nothing for a null sketch.
class UndoSetViewMatrix final : public QUndoCommand
{
public:
  UndoSetViewMatrix(const QString &text, Sketch *sketch, const QTransform &matrix)
      : QUndoCommand(text), m_sketch(sketch), m_new(matrix), m_old(sketch ? sketch->viewMatrix : QTransform())
  {
  }

  void redo() override { set(m_new); }
  void undo() override { set(m_old); }

private:
  void set(const QTransform &matrix)
  {
    if (!m_sketch)
      return;
    m_sketch->viewMatrix = matrix;
    m_sketch->notifySketchModified();
  }

  TSmartPointerT<Sketch> m_sketch;
  QTransform m_new;
  QTransform m_old;
};
