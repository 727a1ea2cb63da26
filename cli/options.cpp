/*
 * Turns argv into Options ready to run, or into a text to print for help and version.
 * ParseCommandLine passes the options one by one to TakeOption, which stores plain values in
 * Options and keeps in Given those whose meaning depends on other options. Once the inputs are
 * known, the method is chosen, its parameters are checked against it, and the output and format
 * are settled, in that order. A mistake found on the way throws UsageError through Refuse.
 */
#include "cli/options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

#include "core/translate.h"

namespace {

// Starts above the values of a char, so that an option with no short letter cannot be taken for
// one in getopt_long's result.
enum LongOnly { kDespeckle = 256, kReport, kHelp, kVersion };

// Each flag is null, so getopt_long returns the last field: '--threshold' comes back as 't' and
// shares its case in TakeOption. The row of nulls ends the table. -k has no row and so no long
// spelling.
constexpr option kOptions[] = {
    {"threshold", required_argument, nullptr, 't'}, {"method", required_argument, nullptr, 'm'},
    {"window", required_argument, nullptr, 'w'},    {"percent", required_argument, nullptr, 'p'},
    {"output", required_argument, nullptr, 'o'},    {"format", required_argument, nullptr, 'f'},
    {"jobs", required_argument, nullptr, 'j'},      {"quiet", no_argument, nullptr, 'q'},
    {"despeckle", required_argument, nullptr, kDespeckle}, {"report", required_argument, nullptr, kReport},
    {"help", no_argument, nullptr, kHelp},          {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0}};

// The leading colon makes getopt return ':' for a missing value and '?' for an unknown option,
// which get different messages; a colon after a letter means that the option takes a value.
constexpr const char* kShortOptions = ":t:m:w:k:p:o:f:j:q";

[[noreturn]] void Refuse(const std::string& why)
{
    throw UsageError(why);
}

// The option as the user wrote it, for a message: "-t" or "--threshold".
std::string Spelled(int option, int longIndex)
{
    if (longIndex >= 0)
        return std::string("--") + kOptions[longIndex].name;
    return std::string("-") + static_cast<char>(option);
}

// A bound as a message shows it: "0", "1", "254".
std::string Shown(double bound)
{
    // Ten digits show the largest bound, 1073741824, in full, where a plain %g would give
    // 1.07374e+09; the double 1.0 comes out as "1", like a whole number.
    return Format("%.10g", bound);
}

template <class Number>
Number Parse(std::string_view text, const std::string& option, Number least, Number most)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: for "12x" from_chars stops at the x without an error, and
    // only the comparison with the end refuses it. Empty text is an error of from_chars itself,
    // and 300 for -t fails on the upper bound.
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        // TRANSLATORS: the option ("-t"), what was given, then the least and the most it takes.
        Refuse(Format(_("%s takes a number from %s to %s, not '%s'"), option.c_str(), Shown(least).c_str(),
                      Shown(most).c_str(), std::string(text).c_str()));
    return value;
}

Method MethodNamed(std::string_view name)
{
    // The names accepted are those MethodName gives; a new method must be added to this list and
    // to the message below as well.
    for (const Method method :
         {Method::Otsu, Method::Global, Method::Sauvola, Method::Wolf, Method::Bradley, Method::Auto})
        if (name == MethodName(method))
            return method;
    // TRANSLATORS: what was given after -m; the method names stay in English.
    Refuse(Format(_("unknown method '%s': give otsu, global, sauvola, wolf, bradley or auto"),
                  std::string(name).c_str()));
}

ResultFormat FormatNamed(std::string_view name)
{
    if (const std::optional<ResultFormat> format = ResultFormatNamed(name))
        return *format;
    // TRANSLATORS: what was given after -f; the format names stay in English.
    Refuse(Format(_("unknown format '%s': give png, bmp, tiff or pbm"), std::string(name).c_str()));
}

// k as the methods decide with it, in thousandths.
int Thousandths(double k)
{
    // Rounds to the nearest, so 0.34 gives 340 even if the product falls a hair below it, where a
    // plain cast would give 339; 0.0004 gives 0.
    return static_cast<int>(std::lround(k * 1000));
}

bool IsFolder(const std::string& path)
{
    struct stat status{};
    // A trailing slash names a folder even if none is there yet, and RunBatch then makes it;
    // without the slash the folder must already exist.
    return path.ends_with('/') || (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode));
}

// What the options say together, once each has been read on its own.
struct Given {
    std::optional<Method> method;
    std::optional<int> threshold;
    std::optional<ResultFormat> format;
};

// Stores one option's value; a repeated option replaces the earlier value. For -q there is no
// value and the pointer is null, so only the cases of options that require one may read it.
void TakeOption(int option, int longIndex, const char* value, Options& options, Given& given)
{
    const std::string name = Spelled(option, longIndex);
    switch (option) {
    case 't': given.threshold = Parse(std::string_view(value), name, 0, 254); break;
    case 'm': given.method = MethodNamed(value); break;
    case 'w': options.method.window = Parse(std::string_view(value), name, 1, 1 << 20); break;
    case 'k': options.method.kThousandths = Thousandths(Parse(std::string_view(value), name, 0.0, 1.0)); break;
    case 'p': options.method.percent = Parse(std::string_view(value), name, 0, 100); break;
    case kDespeckle: options.method.despeckle = Parse(std::string_view(value), name, 0, 1 << 30); break;
    case 'o': options.output = value; break;
    case 'f': given.format = FormatNamed(value); break;
    case 'j': options.jobs = Parse(std::string_view(value), name, 1, 1024); break;
    case 'q': options.quiet = true; break;
    case kReport: options.report = value; break;
    default: break;
    }
}

// The threshold goes with the global method, which -t alone chooses.
void ChooseMethod(const Given& given, MethodChoice& choice)
{
    // -t 128 alone gives global, and neither option gives Otsu. -m wolf stays Wolf even beside -t,
    // and the second test below then refuses the pair.
    choice.method = given.method.value_or(given.threshold ? Method::Global : Method::Otsu);
    if (choice.method == Method::Global && !given.threshold)
        Refuse(_("the method global needs a threshold: give -t N"));
    if (choice.method != Method::Global && given.threshold)
        // TRANSLATORS: the method's name.
        Refuse(Format(_("-t goes with the method global, not %s"), MethodName(choice.method)));
    if (given.threshold)
        choice.threshold = *given.threshold;
}

// Each local parameter goes with the methods that take it.
void CheckParameters(const MethodChoice& choice)
{
    // Relies on the method ChooseMethod has settled: -k 0.2 without -m is refused here, since the
    // method is then Otsu.
    const Method m = choice.method;
    const char* name = MethodName(m);
    if (choice.window && m != Method::Sauvola && m != Method::Wolf && m != Method::Bradley)
        // TRANSLATORS: the method's name; the others stay in English.
        Refuse(Format(_("-w goes with the methods sauvola, wolf and bradley, not %s"), name));
    if (choice.kThousandths && m != Method::Sauvola && m != Method::Wolf)
        // TRANSLATORS: the method's name; the others stay in English.
        Refuse(Format(_("-k goes with the methods sauvola and wolf, not %s"), name));
    if (choice.percent && m != Method::Bradley)
        // TRANSLATORS: the method's name; bradley stays in English.
        Refuse(Format(_("-p goes with the method bradley, not %s"), name));
}

void ChooseOutput(const Given& given, Options& options)
{
    const std::size_t files = options.inputs.size();
    if (files == 0)
        Refuse(_("no input file given"));
    std::size_t fromStandardInput = 0;
    for (const std::string& input : options.inputs)
        fromStandardInput += input == "-" ? 1 : 0;
    if (fromStandardInput > 1)
        Refuse(_("standard input ('-') can be read only once"));
    // '-' means standard output and is not looked up as a folder, so two inputs with '-o -' are
    // refused by the next test.
    options.outputIsFolder = options.output && *options.output != "-" && IsFolder(*options.output);
    if (files > 1 && options.output && !options.outputIsFolder)
        Refuse(_("with several input files, -o names a folder (end it with '/' to make one)"));
    if (!options.output && fromStandardInput == 1 && files == 1)
        options.output = "-"; // a filter: standard input to standard output
    // Still possible when '-' is one of several inputs and no -o is given: standard input has no
    // place of its own for an output to lie beside.
    if (fromStandardInput == 1 && !options.output)
        Refuse(_("the picture from standard input needs -o: a folder, a file or '-'"));
    std::optional<ResultFormat> bySuffix;
    if (options.output && !options.outputIsFolder && *options.output != "-")
        bySuffix = ResultFormatOfName(*options.output);
    // -f comes before the suffix: '-o out.bmp -f png' writes PNG under that name. A folder,
    // standard output or no -o leaves bySuffix empty, so PNG is the format unless -f says
    // otherwise.
    options.format = given.format.value_or(bySuffix.value_or(ResultFormat::Png));
}

} // namespace

const char* MethodName(Method method)
{
    switch (method) {
    case Method::Otsu: return "otsu";
    case Method::Global: return "global";
    case Method::Sauvola: return "sauvola";
    case Method::Wolf: return "wolf";
    case Method::Bradley: return "bradley";
    case Method::Auto: return "auto";
    }
    return "";
}

CommandLine ParseCommandLine(int argc, char** argv, int defaultJobs)
{
    Options options;
    options.jobs = defaultJobs;
    Given given;
    optind = 0; // getopt's full reset, so that a process may read several command lines
    opterr = 0; // its messages are ours, in the user's language
    int longIndex = -1;
    // getopt_long sets longIndex only for long options, so it goes back to -1 after each round;
    // otherwise the message for -t in '--jobs 4 -t 300' would name --jobs.
    for (int option; (option = getopt_long(argc, argv, kShortOptions, kOptions, &longIndex)) != -1; longIndex = -1) {
        // Help and version end the reading at once and need no input file, but a bad option that
        // stands before them has already been refused.
        if (option == kHelp)
            return {std::nullopt, UsageText()};
        if (option == kVersion)
            return {std::nullopt, std::string("binarize ") + BINARIZER_VERSION + "\n"};
        if (option == '?' || option == ':') {
            // An unknown letter may stand inside a cluster ("-qx"); a long
            // option, or an option without its value, is the word before.
            if (option == ':')
                Refuse(Format(_("the option '%s' needs a value"), argv[optind - 1]));
            const std::string what = optopt != 0 ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
            Refuse(Format(_("unknown option '%s'"), what.c_str()));
        }
        TakeOption(option, longIndex, optarg, options, given);
    }
    // By default getopt_long moves the words that are not options to the end of argv, so 'a.png -t
    // 128 b.png' leaves a.png and b.png here, in that order.
    options.inputs.assign(argv + optind, argv + argc);
    ChooseMethod(given, options.method);
    CheckParameters(options.method);
    ChooseOutput(given, options);
    return {std::move(options), {}};
}

std::string UsageText()
{
    // The literals join into one string that is translated as a whole. The ranges in it are
    // written by hand, so a bound changed in TakeOption must be changed here too.
    return _("Usage: binarize [OPTION]... FILE...\n"
             "Turns pictures (BMP, PNG, JPEG, TIFF) black and white, each FILE into a file of its own.\n"
             "FILE may be '-', standard input.\n"
             "\n"
             "  -t, --threshold N    global threshold 0..254: white where the luminance is above N\n"
             "  -m, --method NAME    otsu (the default: Otsu's threshold, as the window's Ctrl+T\n"
             "                       finds it; a page of one luminance gets 127), global (-t alone\n"
             "                       chooses it), the local thresholds sauvola, wolf and bradley,\n"
             "                       or auto (for degraded pages, with nothing to set)\n"
             "  -w, --window N       the local methods' window, N x N pixels around each pixel\n"
             "                       (odd; default 31, for bradley an eighth of the width)\n"
             "  -k X                 Sauvola's k, 0..1 (default 0.34) and Wolf's (default 0.5)\n"
             "  -p, --percent T      Bradley's percent below the window's mean, 0..100 (default 15)\n"
             "      --despeckle N    after the method, black specks of fewer than N pixels become\n"
             "                       white (default 0: none)\n"
             "  -o, --output PATH    a folder (each output named after its input, with the suffix\n"
             "                       of the format) or, with one input, a file; '-' writes to\n"
             "                       standard output; without -o each output lies beside its input\n"
             "  -f, --format KIND    png | bmp | tiff | pbm; else from -o's suffix; else png\n"
             "  -j, --jobs N         files at once (default: the CPUs this process may use)\n"
             "  -q, --quiet          no progress line\n"
             "      --report FILE    one JSON object a line for each input: input, output, width,\n"
             "                       height, method and its parameters, milliseconds, error\n"
             "      --help           show this help and exit\n"
             "      --version        show the version and exit\n"
             "\n"
             "An input is never written over, and an output is replaced whole or not at all.\n"
             "Exit status: 0 when every input was written, 1 when any failed (one line each on\n"
             "standard error), 2 for a usage error, 130 or 143 when ended by SIGINT or SIGTERM.\n");
}
