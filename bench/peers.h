#pragma once

// The libraries a user could load a BMP file with instead of this program,
// for measuring the reader beside them. Each is optional at build time.

#include <string>
#include <vector>

struct PeerLoader {
    const char* name;
    // Loads the file at path into 24-bit RGB (or BGR) pixels, or the nearest
    // the library gives, and lets them go; false where it cannot read it.
    bool (*load)(const std::string& path);
};

// The peers this build has.
std::vector<PeerLoader> PeerLoaders();
