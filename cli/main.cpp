// binarize: pictures to black and white from the command line, many at once.
#include <malloc.h>

#include <clocale>
#include <cstdio>

#include "cli/batch.h"
#include "cli/options.h"
#include "cli/signals.h"
#include "core/cpus.h"
#include "core/translate.h"

int main(int argc, char** argv)
{
    // Every picture, result and file of a MB or more gets memory of its own
    // from the system and gives it back when done. glibc would otherwise raise
    // that bound as big blocks are freed and keep them in each job thread's
    // heap: a batch's peak then grew with its files (-j 4 over 48 pages of
    // 2 to 5 MP: 290 MB where 110 MB are in use at once), for 4 % less CPU.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Setting that bound also fixes how much free memory at the top of a
    // heap glibc keeps (128 KB): each job would give back its rows and
    // buffers after every file and fault them in again for the next, and
    // each giving back waits for the process's memory map, which the other
    // jobs' faults hold (15 jobs: 270 such calls, 16 ms each on average).
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // And a heap grows 16 MB at a time, for the same waits: 48 calls to
    // mprotect over 48 pages on 15 jobs, where 128 KB at a time took 79.
    mallopt(M_TOP_PAD, 16 << 20);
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
