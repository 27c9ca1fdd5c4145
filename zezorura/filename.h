// File names as the readers and writers look at them: the extension and the
// name belong to the last component of a path, never to a folder on the way.
#ifndef ZEZORURA_FILENAME_H
#define ZEZORURA_FILENAME_H

#include <string>

// The text after the last '/' or '\' of the path (the whole path without one).
std::string fileNameOf(const std::string& path);

// The file name's text from its last '.', the dot included ("map.mrc" gives
// ".mrc"); empty when the file name holds no '.', whatever its folders hold.
std::string fileExtension(const std::string& path);

#endif
