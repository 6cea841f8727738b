#pragma once

class LumaDocumentController;

// What a start offers back of the program's last end, as desktop document programs do: the
// autosaved copies of untitled notes reopen (edited, so that closing asks to save them), and
// each note or recording that a crash left unsaved in a note's temporary folder is offered, once
// per note ("Open" gives it back, "Discard" deletes it). A note whose stored package is gone or
// changed since gives back its text and recording in a new untitled note; what a crash left goes
// only on Discard or once what it gave back is kept. Main thread, at start-up.
namespace crash_recovery {

void offerWhatWasLeft(LumaDocumentController &documents);

} // namespace crash_recovery
