#pragma once

#include <QString>

// The command-line export: reads the data folder without writing to it
// (another program may own it), exports on the writer thread and reports
// progress on stderr when it takes longer than a second. "-" writes the
// export to stdout. Needs a running QCoreApplication; returns the exit
// status.
int runExportCommand(const QString &dataDirectory, const QString &path);
