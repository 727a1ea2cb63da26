#pragma once

#include <string>
#include <string_view>

// Why Qt would find no display for the platforms asked for (those after
// -platform or in QT_QPA_PLATFORM, ';'-separated, each perhaps with options
// after a colon; empty when Qt picks its own), as the end of the sentence
// "no display: start it from a desktop session (...)"; empty when a display
// answers or a platform asked for draws without one. A server that takes the
// connection and does not answer within seconds counts as not answering. Qt itself can only
// abort then, with advice to reinstall.
std::string WhyNoDisplay(std::string_view platforms);
