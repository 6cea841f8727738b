#include "app/LaunchOpening.h"

#include "app/CrashRecovery.h"
#include "app/LumaDocumentController.h"

bool openAtLaunch(LumaDocumentController &documents, const LaunchRequest &request)
{
    // The launch's files first: after a note given back they would ask which note takes them,
    // and that note may hold them already.
    documents.openFiles(request.files, request.searchText);
    crash_recovery::offerWhatWasLeft(documents);
    return !documents.documents().empty() || documents.openUntitledDocumentAndDisplay(true);
}
