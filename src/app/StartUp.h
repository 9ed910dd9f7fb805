#pragma once

// The program's start-up sequence, from the process entry to the event loop and back.
int ProgramEntry(int& argc, char** argv);
void AppMain();
void InitSequence();
void CreateApp();
void DefaultWindowCallback();
void OpenDefaultWindow();
// The answer to the system's reopen request: the open calculator window brought to the front, or a new one
// built as at start-up.
void ShowDefaultWindow();
