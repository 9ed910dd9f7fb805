#pragma once

// The program's start-up sequence, from the process entry to the event loop and back.
int ProgramEntry(int& argc, char** argv);
void AppMain();
void InitSequence();
void CreateApp();
void DefaultWindowCallback();
void OpenDefaultWindow();
