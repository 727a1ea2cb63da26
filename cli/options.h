#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/write/result.h"

// How a page is made black and white.
enum class Method { Otsu, Global, Sauvola, Wolf, Bradley, Auto };

// The method and its parameters as the command line gives them; those not
// given keep the method's defaults.
struct MethodChoice {
    Method method = Method::Otsu;
    int threshold = 0;                  // -t, for Global
    std::optional<int> window;          // -w, for Sauvola, Wolf and Bradley
    std::optional<int> kThousandths;    // -k, for Sauvola and Wolf
    std::optional<int> percent;         // -p, for Bradley
    int despeckle = 0;                  // --despeckle: the specks of fewer pixels made white
};

// What one run is asked to do.
struct Options {
    MethodChoice method;
    std::vector<std::string> inputs; // "-" is standard input
    std::optional<std::string> output;
    bool outputIsFolder = false;     // -o names a folder: it ends in '/' or is one
    ResultFormat format = ResultFormat::Png;
    int jobs = 1;
    bool quiet = false;
    std::optional<std::string> report;
};

// What the command line asks: a run, or text to print and an exit.
struct CommandLine {
    std::optional<Options> run;
    std::string text; // the help or the version, for standard output
};

// A command line that asks for nothing this program does; what() is the one
// line that says why, in the user's language.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments (the program's name first), or raises UsageError.
// defaultJobs is -j when none is given.
CommandLine ParseCommandLine(int argc, char** argv, int defaultJobs);

// The help, in the user's language.
std::string UsageText();

// The name of a method as -m takes it and the report writes it.
const char* MethodName(Method method);
