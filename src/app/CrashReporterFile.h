#pragma once

#include <QString>

// Asks where to keep a report the program cannot send (a save panel for a text file, proposing
// name in the Documents folder) and writes text there in UTF-8, in place of any file the user
// chose to replace only once it is wholly written. False when the user cancelled, or when the
// file could not be written, which an alert tells. GUI thread only.
bool saveReportToFile(const QString &text, const QString &name);
