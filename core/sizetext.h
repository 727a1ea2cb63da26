#pragma once

#include <cstdint>
#include <string>

// A size in bytes as a person reads it in a message, in one style wherever it
// is shown: units of 2^30 bytes to one decimal ("2.3 GB"), else whole units
// of 2^20 or 2^10 ("768 MB", "88 kB"), each rounded half up, as the system's
// own tools count them. The units are the same in every language.
std::string SizeText(std::uint64_t bytes);
