#ifndef ZLM_MOL_ENERGY_H
#define ZLM_MOL_ENERGY_H

// Interaction-energy maps around a structure: probe van der Waals energy,
// hydrophobicity shells and screened electrostatics. The Macromolecule members
// that build them are declared with the class; the distance functions and
// the element-to-type map they use are here.
#include "Macromolecule.h"
#include "vlvolume.h"

// Row of the active atom-type table that stands for element e, by its symbol:
// defined for some elements in the 54-row and the 45-row tables; -1 for the
// others, for null and with any other table.
int get_element_type(const Element* e);

// Electrostatic potential of charge at dist Å from an atom of the given
// radius: a sigmoidal distance-dependent dielectric, a switch that falls from
// 1 at ron to 0 at roff, and near and far factors by type (0, 1, 2; any other
// type gives the plain screened form 332·q/(4r²)).
float autodock_ele(float dist, float ron, float roff, float radius, float charge, int type);
// An older form: charge within 5 Å (with its own switch from 4.5 Å), charge2
// beyond.
float original_ele(float dist, float ron, float roff, float radius, float charge, float charge2);
// A curve that falls from 332/(4·b²) - in300 - 1 at point 0 to
// 332/(4·limit²) - in300 at point = limit, b = limit·(1 - perc).
float elect_limited(float point, float limit, float perc, float in300);

#endif
