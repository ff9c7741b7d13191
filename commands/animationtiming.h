#pragma once

#include <QObject>
#include <QUndoCommand>

#include "tsmartobject.h"

// The four timing values that a camera and a layer both carry: frames before the move starts and after it
// ends, and the ease at either end.
struct AnimationTiming
{
  int startOffset = 0;
  int endOffset = 0;
  int easeIn = 0;
  int easeOut = 0;

  template <class Animated>
  static AnimationTiming of(const Animated *object)
  {
    return {object->StartOffset, object->EndOffset, object->EaseIn, object->EaseOut};
  }

  template <class Animated>
  void applyTo(Animated *object) const
  {
    object->StartOffset = startOffset;
    object->EndOffset = endOffset;
    object->EaseIn = easeIn;
    object->EaseOut = easeOut;
  }

  // Clears an object's timing and returns what it was.
  template <class Animated>
  static AnimationTiming clear(Animated *object)
  {
    const AnimationTiming before = of(object);
    AnimationTiming().applyTo(object);
    return before;
  }
};

// Records a timing change already made on a camera or layer: redo writes the values it has now, undo the
// previous ones. Holds the object's sketch, which keeps the object alive.
template <class Animated, class Holder>
class UndoSetTiming final : public QUndoCommand
{
public:
  UndoSetTiming(const QString &text, Holder *holder, Animated *object, const AnimationTiming &before)
      : QUndoCommand(text), m_holder(holder), m_object(object), m_before(before), m_after(AnimationTiming::of(object))
  {
  }

  void redo() override { m_after.applyTo(m_object); }
  void undo() override { m_before.applyTo(m_object); }

private:
  TSmartPointerT<Holder> m_holder;
  Animated *m_object;
  AnimationTiming m_before;
  AnimationTiming m_after;
};
