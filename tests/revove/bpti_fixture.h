#ifndef ZLM_BPTI_FIXTURE_H
#define ZLM_BPTI_FIXTURE_H

// BPTI, a real protein of 58 residues and 454 heavy atoms without hydrogens:
// bpti.pdb of the Debian package libball1.5-data (scripts/setup fetches it to
// build/data/bpti.pdb). The environment variable ZLM_BPTI names another copy.
// Tests that use it skip when it is absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "Macromolecule.h"
#include "ResIni.h"

namespace bpti_fixture {

inline std::string path()
{
    const char* env = std::getenv("ZLM_BPTI");
    return env != nullptr && *env != '\0' ? env : ZLM_BPTI;
}

inline bool present()
{
    return std::ifstream(path()).good();
}

inline std::string absent()
{
    return "BPTI is absent at " + path() +
           " (apt-get download libball1.5-data, dpkg-deb -x, usr/share/BALL-1.5/structures/bpti.pdb; "
           "or set ZLM_BPTI)";
}

// The structure read from the file (reader messages captured) after the
// residue templates are built, as the program's start-up does; null when it
// holds no atom. Check present() first: a file that cannot be opened ends the
// process.
inline std::unique_ptr<Macromolecule> read()
{
    init_aminoacids(Rosseta, pdb);
    auto m = std::make_unique<Macromolecule>();
    testing::internal::CaptureStderr();
    const bool ok = m->readPDB(path().c_str());
    testing::internal::GetCapturedStderr();
    return ok ? std::move(m) : nullptr;
}

} // namespace bpti_fixture

#endif
