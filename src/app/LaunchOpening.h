#pragma once

#include "app/LaunchRequest.h"

class LumaDocumentController;

// What a start opens, in this order: the launch's files (with no note open yet, a slides or media
// file goes into a new note at once), what the program's last end left, and, with no document
// open, an untitled note. False when that note cannot be made (it has told the user why).
bool openAtLaunch(LumaDocumentController &documents, const LaunchRequest &request);
