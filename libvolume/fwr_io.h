#ifndef FWR_IO_H
#define FWR_IO_H

// File helpers shared by the map readers and writers. A map file is outside
// input: every value that sizes an allocation or an index is checked here
// before it is used, and every message names the function ("who") it comes from.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "vlvolume.h"

namespace fwr {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
typedef std::unique_ptr<std::FILE, FileCloser> InFile;
typedef std::unique_ptr<vlVolume> VolumePtr;

// Opens a map for reading; when that fails prints message (a format with one
// %s for the name) to standard error and ends the process with status 1.
InFile openOrExit(const char* name, const char* mode, const char* message);

// Size of a file in bytes, -1 when it cannot be told.
int64_t fileSize(const char* name);

// Reader checks: each prints its message and returns false on a bad value.
bool checkDims(const char* who, int64_t x, int64_t y, int64_t z);
bool checkUnits(const char* who, float x, float y, float z);
bool checkOrigin(const char* who, float x, float y, float z);
// The data a header promises must be present before anything is allocated.
bool checkFits(const char* who, uint64_t needed, int64_t available);
// Maps are read on orthogonal axes: cell angles of 90 degrees (to 0.01), or all
// 0 where the writer left them unset.
bool checkAngles(const char* who, const char* filename, float alpha, float beta, float gamma);

// New zero Float volume, null when the core could not allocate it (it says so).
VolumePtr newMap(int64_t x, int64_t y, int64_t z, const vlUnit& units);

// Voxels of a volume to be written, null after a message when it is not a Float
// volume holding voxels.
const float* writableVoxels(const char* who, vlVolume* vol);

// Whether this machine stores the low byte of a word first; the byte order of
// a file is read against it.
bool hostIsLittleEndian();

// Fixed-size 4-byte fields of the formats, read and written in the host byte
// order, or byte-reversed when swap is set.
int32_t getInt(const unsigned char* p, bool swap);
float getFloat(const unsigned char* p, bool swap);
void putInt(unsigned char* p, int32_t v, bool swap);
void putFloat(unsigned char* p, float v, bool swap);

// A value as written in a text map, padded to width: the fixed form with the
// given decimals when it reads back as the same float and stays short (values
// below about 1e9), else the form with the fewest significant digits (6 to 9)
// that does. Non-finite values print as they are.
std::string numberText(float v, int width, int decimals);

// A file being written. Unless finish() succeeds the file is removed, so that a
// failed write never leaves a truncated map that looks whole.
class OutFile {
public:
    OutFile(const char* name, const char* mode);
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    void write(const void* data, size_t bytes);
    void print(const char* format, ...);
    // Closes the file; on any failed write or close prints an error naming who
    // and the file, removes it and returns false.
    bool finish(const char* who);

private:
    void discard();

    std::FILE* m_file;
    std::string m_name;
    bool m_ok;
};

} // namespace fwr

#endif
