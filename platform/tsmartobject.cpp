/*
 * Frees a counted object by deleting it in place.
 */
#include "tsmartobject.h"

// The object must come from new; nothing may touch it afterwards.
void TSmartObject::destroy() const
{
  delete this;
}
