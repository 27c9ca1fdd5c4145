#ifndef ZLM_ATOMO_H
#define ZLM_ATOMO_H

// Atom-level declarations of the structure model: the element table and the
// atom-type tables.
#include "AtomTypes.h"
#include "Elements.h"

#endif
