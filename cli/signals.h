#pragma once

// Makes SIGINT and SIGTERM end the process at once, with the status a shell
// gives a process they end (130, 143): the temporary files of the writes under
// way are removed, so their targets stay as they were, and outputs already
// written stay. Call it before any other thread starts: the signals are
// blocked in every thread and taken by one of its own with sigwait. A write
// to a closed pipe fails with EPIPE rather than ending the process.
void EndOnSignals();
