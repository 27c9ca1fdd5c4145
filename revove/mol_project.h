#ifndef ZLM_MOL_PROJECT_H
#define ZLM_MOL_PROJECT_H

// Projection of structures into density volumes: the Macromolecule members
// are declared with the class; this header brings in what their callers need.
#include "Macromolecule.h"
#include "vlvolume.h"

// Nearest integer, halves towards +infinity: 2.5 gives 3, -2.5 gives -2.
// Values beyond the int range give the nearest int limit, not-a-number 0.
int roundFloat(float x);

#endif
