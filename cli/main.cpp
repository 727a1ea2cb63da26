// binarize: pictures to black and white from the command line, many at once.
#include <clocale>
#include <cstdio>

#include "cli/batch.h"
#include "cli/options.h"
#include "cli/signals.h"
#include "core/cpus.h"
#include "core/translate.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    CommandLine line;
    try {
        line = ParseCommandLine(argc, argv, UsableCpus());
    } catch (const UsageError& error) {
        std::fprintf(stderr, "binarize: %s\n%s\n", error.what(), _("Try 'binarize --help' for more information."));
        return 2;
    }
    if (!line.run) {
        std::fputs(line.text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    EndOnSignals();
    return RunBatch(*line.run);
}
