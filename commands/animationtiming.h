#pragma once

#include "motiontiming.h"
#include "tsmartobject.h"

#include <QUndoCommand>

// Records a timing change already made on a camera or layer: redo writes the timing it has now, undo the
// previous one. Holds the object's sketch, which keeps the object alive.
template <class Animated, class Holder>
class UndoSetTiming final : public QUndoCommand
{
public:
  UndoSetTiming(const QString &text, Holder *holder, Animated *object, const MotionTiming &before)
      : QUndoCommand(text), m_holder(holder), m_object(object), m_before(before), m_after(object->motionTiming())
  {
  }

  void redo() override { m_object->setMotionTiming(m_after); }
  void undo() override { m_object->setMotionTiming(m_before); }

private:
  TSmartPointerT<Holder> m_holder;
  Animated *m_object;
  MotionTiming m_before;
  MotionTiming m_after;
};
