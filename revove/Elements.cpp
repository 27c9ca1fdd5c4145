/*
 * Keeps a fixed table of the supported elements, filled at static initialisation. A row is found
 * either by its position or by its two-character, blank-padded symbol. Both lookups return
 * pointers into the one shared table, so a write through either changes what every later lookup
 * sees.
 */
#include "Elements.h"

#include <cstring>

// Columns follow the Element constructor: name, symbol, padded symbol, group, period, atomic
// number, weight, then atomic, covalent and van der Waals radii and electronegativity. Row 4 holds
// phosphorus while S equals 4, so table_Elements[S] is phosphorus; for those two rows the symbol
// field, not the position, names the element. Deuterium repeats every hydrogen value except its
// names, symbol and weight.
Element Table_Elements::table_Elements[Table_Elements::size] = {
    Element("Carbon", C, "C ", 14, 2, 6.0f, 12.011f, 0.77f, 0.77f, 1.85f, 2.55f),
    Element("Hydrogen", H, "H ", 1, 1, 1.0f, 1.00797f, 0.78f, 0.3f, 1.2f, 2.2f),
    Element("Nitrogen", N, "N ", 15, 2, 7.0f, 14.00674f, 0.71f, 0.7f, 1.54f, 3.04f),
    Element("Oxygen", O, "O ", 16, 2, 8.0f, 15.9994f, 0.6f, 0.66f, 1.4f, 3.44f),
    Element("Phosphorus", P, "P ", 15, 3, 15.0f, 30.973763f, 1.15f, 1.1f, 1.9f, 2.19f),
    Element("Sulphur", S, "S ", 16, 3, 16.0f, 32.066f, 1.04f, 1.04f, 1.85f, 2.58f),
    Element("Calcium", CA, "CA", 2, 4, 20.0f, 40.078f, 1.97f, 1.74f, 1.367f, 1.0f),
    Element("Iron", FE, "FE", 8, 4, 26.0f, 55.845f, 1.24f, 1.16f, 0.65f, 1.83f),
    Element("Magnesium", MG, "MG", 2, 3, 12.0f, 24.30506f, 1.6f, 1.36f, 1.185f, 1.31f),
    Element("Manganese", MN, "MN", 7, 4, 25.0f, 54.93805f, 1.24f, 1.77f, 1.0f, 1.55f),
    Element("Sodium", NA, "NA", 1, 3, 11.0f, 22.989767f, 1.54f, 0.0f, 1.364f, 0.93f),
    Element("Zinc", ZN, "ZN", 12, 4, 30.0f, 65.39f, 1.33f, 1.25f, 1.09f, 1.65f),
    Element("Nickel", NI, "NI", 10, 4, 28.0f, 58.6934f, 1.25f, 1.15f, 0.0f, 1.91f),
    Element("Copper", CU, "CU", 11, 4, 29.0f, 63.546f, 1.28f, 1.17f, 0.7f, 1.9f),
    Element("Potassium", K, "K ", 1, 4, 19.0f, 39.0983f, 2.27f, 2.03f, 1.764f, 0.82f),
    Element("Cobalt", CO, "CO", 9, 4, 27.0f, 58.9332f, 1.25f, 1.16f, 0.8f, 1.88f),
    Element("Aluminum", AL, "AL", 13, 3, 13.0f, 26.981539f, 1.43f, 1.25f, 2.05f, 1.61f),
    Element("Bromine", BR, "BR", 17, 4, 35.0f, 79.904f, 0.0f, 1.14f, 1.95f, 2.96f),
    Element("Chlorine", CL, "CL", 17, 3, 17.0f, 35.4527f, 0.0f, 0.99f, 1.81f, 3.16f),
    Element("Chromium", CR, "CR", 6, 4, 24.0f, 51.9961f, 1.25f, 0.0f, 0.0f, 1.66f),
    Element("Silicon", SI, "SI", 14, 3, 14.0f, 28.0855f, 1.17f, 1.17f, 2.0f, 1.9f),
    Element("Cadmium", CD, "CD", 12, 5, 48.0f, 112.411f, 1.49f, 1.41f, 0.0f, 1.69f),
    Element("Gold", AU, "AU", 11, 6, 79.0f, 196.96654f, 1.44f, 1.34f, 0.0f, 2.0f),
    Element("Silver", AG, "AG", 11, 5, 47.0f, 107.8682f, 1.44f, 1.34f, 0.0f, 1.93f),
    Element("Platinum", PT, "PT", 10, 6, 78.0f, 195.08f, 1.38f, 1.29f, 0.0f, 2.54f),
    Element("Mercury", HG, "HG", 12, 6, 80.0f, 200.59f, 1.6f, 1.44f, 0.0f, 1.8f),
    Element("Iodine", I, "I ", 17, 5, 53.0f, 126.904f, 1.4f, 1.39f, 1.98f, 2.96f),
    Element("Fluorine", F, "F ", 17, 2, 9.0f, 18.998f, 0.42f, 0.71f, 1.47f, 3.98f),
    Element("Deuterium", D, "D ", 1, 1, 1.0f, 2.0141f, 0.78f, 0.3f, 1.2f, 2.2f),
};

Element* Table_Elements::getElement(int i)
{
    if (i < 0 || i >= size)
        return nullptr;
    return &table_Elements[i];
}

Element* Table_Elements::getElement(const char* text)
{
    if (text == nullptr)
        return nullptr;
    // The comparison is exact over the whole string, so "C" without its trailing blank finds
    // nothing and "CA" finds calcium. All 29 symbols differ, so at most one row can match.
    for (Element& e : table_Elements)
        if (std::strcmp(e.sym, text) == 0)
            return &e;
    return nullptr;
}
