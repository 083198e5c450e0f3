// The light-source estimation's reference colour tables.
#include "Function/AutoRevivo/CIB_LSE.h"

namespace {

// Reference colours rendered under six illuminants (3000 .. 8000 K): a dark and a bright grey,
// a dark and a bright skin (rounded to integers as the estimate uses them), the limits of the
// two reference segments and the unrounded reference skin of the cast cancel.
constexpr LSETables kLibraryTables = {
    {3000.0, 4000.0, 5000.0, 5500.0, 6000.0, 7000.0, 8000.0},
    {-32.17, -19.0053, -5.83098, 0.0, 5.0, 13.0, 21.0},
    {25.8, 15.40767, 5.029829, 0.0, -6.0, -18.0, -30.0},
    {{121, 79, 33}, {107, 86, 65}, {94, 87, 81}, {85, 86, 99}, {78, 83, 112}, {76, 84, 120}},
    {{230, 179, 104},
     {212, 186, 157},
     {198, 189, 180},
     {186, 188, 203},
     {178, 185, 218},
     {176, 186, 227}},
    {{154, 72, 20}, {138, 76, 43}, {123, 78, 56}, {112, 75, 72}, {105, 73, 84}, {104, 74, 91}},
    {{240, 123, 28},
     {227, 130, 66},
     {212, 132, 87},
     {200, 129, 107},
     {191, 123, 120},
     {190, 125, 129}},
    {165, 172, 176, 178, 178, 178},
    {101, 108, 109, 109, 107, 108},
    {{153.89462, 80.306081, 17.513017},
     {137.374722, 84.966326, 40.231839},
     {122.021844, 85.326046, 52.764364},
     {111.290415, 83.221765, 68.814334},
     {107.602212, 82.671369, 84.694012},
     {105.900403, 82.99271, 91.218846}},
};

const LSETables* g_tables = &kLibraryTables;

}  // namespace

const LSETables& CIB_LSETables() {
    return *g_tables;
}

void CIB_LSEReplaceTables(const LSETables* tables) {
    g_tables = tables != nullptr ? tables : &kLibraryTables;
}
