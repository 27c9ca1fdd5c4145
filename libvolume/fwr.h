#ifndef FWR_H
#define FWR_H

#include "vlvolume.h"

// Density-map files. Readers return a new Float volume owned by the caller, or
// null after a message on standard error; a reader that cannot open its file
// ends the process with status 1. Writers take a Float volume and return false,
// after a message, when the file could not be written whole; they then remove
// whatever they had written.
namespace FOPS {

// Reader and writer chosen by the file's extension (case ignored): the text
// from the last '.' of the file name (its folders left out); a file name without
// '.' is read as CCP4. A folder is refused before any reader is chosen.
vlVolume* readFile(const char* filename, float unit);
// Whether readFile has a reader for the name; the extensions it reads, listed
// for messages.
bool readableMapName(const char* filename);
extern const char* const kReadableMapExtensions;
bool writeFile(vlVolume* vol, const char* filename, bool ccp4Endian);

// CCP4 and MRC2014; flag traces the header on standard error.
vlVolume* readCCP4(const char* filename, bool flag);
vlVolume* readMRC2014(const char* filename, bool flag);
bool writeCCP4(const char* filename, vlVolume* vol, bool changendian, bool flag);
bool writeMRC2014(const char* filename, vlVolume* vol, bool changendian, bool flag);

// BRIX: one byte per voxel scaled by Prod and Plus, in 8x8x8 bricks.
vlVolume* readBrix(const char* filename, bool flag);
bool writeBRIX(const char* filename, vlVolume* vol, bool flag);

// Situs text maps (one voxel size for all axes).
vlVolume* readVol(const char* filename);
bool write(vlVolume* vol, const char* fileName);

// Read-only formats: ACNT text and big-endian grid files.
vlVolume* readACNT(const char* filename);
vlVolume* readGRD(const char* filename);

// Reverses the 4 bytes at x in place.
void changeE(void* x);

// MATLAB level-5 MAT-file holding one 3-D array; indian only selects the
// endian mark the writer stores.
vlVolume* readMAT5(const char* filename, float unit, int indian);
bool writeMAT5(const char* filename, vlVolume* vol, const char* name, int indian);

} // namespace FOPS

// True when the origin lies on the grid of the given width (within 1e-4 width in all).
bool test_registration(float origx, float origy, float origz, float width);

// Case-insensitive comparison; 0 when the strings are equal ignoring case.
int fwr_strcasecmp(const char* s1, const char* s2);

#endif
